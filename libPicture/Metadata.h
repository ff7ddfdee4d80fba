#pragma once
// One row of a metadata list: EXIF, IPTC or XMP item, or a MediaInfo
// report line.
#include <wx/string.h>

class CMetadata
{
public:
    int depth = 0;
    wxString key;
    wxString value;
};
