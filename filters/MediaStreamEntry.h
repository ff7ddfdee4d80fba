#pragma once
// One stream of a media file as the stream listing gives it and the video
// owner receives it.

#include <string>

struct CMediaStreamEntry
{
    enum Type
    {
        AUDIO = 1,
        VIDEO = 2,
        SUBTITLE = 3
    };

    // The stream's index in the file.
    int index = 0;
    // Display text in UTF-8: the stream's language, else its kind and index.
    std::string label;
    int type = 0;
    // The stream the best-stream search picks for its kind.
    bool selected = false;
};
