// The named picture-format ids against the resource database's extension
// table, which stores the numbers: a renumbered name or a table row whose id
// has no name shows here.
#include <set>

#include <gtest/gtest.h>

#include "database/SqlExecuteRequest.h"
#include "libPicture/LibPicture.h"
#include "libPicture/PictureFormat.h"
#include "resources/ResourceLibrary.h"

namespace Format = Lumivex::Picture::Format;
using Lumivex::Picture::CLibPicture;

namespace
{
class CStoredIds : public Lumivex::Sqlite::CSqlExecuteRequest
{
public:
    CStoredIds() : CSqlExecuteRequest("ResourceDB") {}
    int ProcessResult(CSqlRowReader& reader) override
    {
        while (reader.Next())
            ids.insert(reader.GetIntValue(0));
        return static_cast<int>(ids.size());
    }
    std::set<int> ids;
};

struct Named
{
    const char* extension;
    int id;
};

// One extension of the table for every id that has one.
const Named kNamed[] = {
    {"jpg", Format::Jpeg},
    {"bmp", Format::Bmp},
    {"tif", Format::Tiff},
    {"nef", Format::CameraRaw},
    {"gif", Format::Gif},
    {"ras", Format::SunRaster},
    {"psd", Format::Psd},
    {"pcx", Format::Pcx},
    {"png", Format::Png},
    {"tga", Format::Targa},
    {"jp2", Format::Jp2},
    {"dds", Format::Dds},
    {"sgi", Format::Sgi},
    {"pct", Format::Pict},
    {"wbmp", Format::Wbmp},
    {"mng", Format::Mng},
    {"ppm", Format::Pnm},
    {"bpg", Format::Bpg},
    {"iff", Format::Iff},
    {"xpm", Format::Xpm},
    {"ico", Format::Icon},
    {"cur", Format::Cursor},
    {"ani", Format::AnimatedCursor},
    {"svg", Format::Svg},
    {"webp", Format::Webp},
    {"heic", Format::Heif},
    {"jbg", Format::Jbig},
    {"exr", Format::OpenExr},
    {"hdr", Format::Hdr},
    {"pdf", Format::Pdf},
    {"jxr", Format::JpegXr},
    {"j2k", Format::J2k},
    {"jpx", Format::Jpx},
    {"pfm", Format::Pfm},
    {"avif", Format::Avif},
    {"nfo", Format::AsciiArt},
    {"jxl", Format::JpegXl},
    {"mp4", Format::Mp4},
    {"avi", Format::Avi},
    {"mkv", Format::Mkv},
    {"mov", Format::Mov},
    {"webm", Format::Webm},
    {"wmv", Format::Wmv},
    {"mpg", Format::Mpeg},
    {"m4v", Format::M4v},
    {"flv", Format::Flv},
    {"3gp", Format::ThreeGp},
    {"m2ts", Format::M2ts},
    {"ogv", Format::OtherVideo},
};
}

TEST(PictureFormatIds, AgreeWithTheExtensionTable)
{
    std::set<int> named;
    for (const Named& n : kNamed)
    {
        EXPECT_EQ(CLibPicture::GetExtensionId(n.extension), n.id) << n.extension;
        named.insert(n.id);
    }
    CStoredIds stored;
    ASSERT_GT(stored.ExecuteRequest("SELECT DISTINCT pictureId FROM FileExtension"), 0);
    EXPECT_EQ(stored.ids, named);
    // The ids without a row of their own stay clear of the stored ones.
    EXPECT_EQ(stored.ids.count(Format::Unknown), 0u);
    EXPECT_EQ(stored.ids.count(Format::VideoAsPicture), 0u);
}
