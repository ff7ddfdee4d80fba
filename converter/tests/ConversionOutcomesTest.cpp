// What a conversion leaves on disk and reports: the work file written
// through its descriptor whatever was planted at a name, the folder's
// write probe past planted links, damaged frames left out and counted, and
// the failure when no frame decodes.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "converter/CompressionParameter.h"
#include "converter/ConversionFiles.h"
#include "converter/FFmpegCommand.h"
#include "converter/VideoTranscoder.h"
#include "converter/tests/ConverterTestSupport.h"
#include "libPicture/ReplaceFile.h"
#include "resources/ResourceLibrary.h"
#include "tests/guiharness/TestSettings.h"

namespace fs = std::filesystem;

namespace
{
LUMIVEX_TEST_WX(None, Toolkit);
const bool settings [[maybe_unused]] = Lumivex::Test::AskSettings();

std::string NewFolder(const std::string& name)
{
    const std::string folder = convtest::PathIn(name);
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

bool IsLink(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

std::vector<std::string> Names(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class WorkFile : public ::testing::TestWithParam<bool>
{
};

// The muxer writes into the work file it is handed, never through a name:
// a link planted at the destination's name leads nowhere.
TEST_P(WorkFile, IsWrittenThroughItsDescriptorOnly)
{
    const bool copied = GetParam();
    const std::string folder = NewFolder(copied ? "descriptor_copied" : "descriptor_encoded");
    const std::string named = folder + "/out.mp4";
    fs::create_symlink(folder + "/victim.mp4", named);
    Lumivex::Picture::WorkingFile work(named, Lumivex::Converter::WorkFilePrefix());
    ASSERT_TRUE(work.IsOpen());
    EXPECT_EQ(fs::path(work.Path()).filename().string().rfind(Lumivex::Converter::WorkFilePrefix(), 0), 0u);

    int result;
    if (copied)
    {
        std::vector<int> streams;
        wxString reason;
        ASSERT_TRUE(Lumivex::Converter::StreamsToCopy(convtest::BasicClip(), "mp4", streams, reason));
        CFFmpegCommand command;
        result = command.CopyStreams(convtest::BasicClip(), 0, 0, streams, "mp4", named, {}, work.Descriptor());
    }
    else
    {
        CCompressionParameter chosen = convtest::H264Aac();
        CVideoTranscoder transcoder;
        transcoder.SetOutputDescriptor(work.Descriptor());
        result = transcoder.Run(convtest::BasicClip(), named, nullptr, &chosen);
    }
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(fs::exists(folder + "/victim.mp4")) << "written through the planted link";
    EXPECT_TRUE(IsLink(named));
    EXPECT_NEAR(Lumivex::Converter::WrittenDuration(work.Descriptor()), 2.0, 0.1);
    EXPECT_TRUE(work.StillOurs());
    const convtest::MediaInfo written = convtest::Probe(work.Path(), true);
    ASSERT_NE(written.First("video"), nullptr);
    EXPECT_EQ(written.First("video")->frames, 50);
}

// A failed run leaves the work file to its owner, and the name alone.
TEST_P(WorkFile, AFailedRunTouchesNothingElse)
{
    const bool copied = GetParam();
    const std::string folder = NewFolder(copied ? "failed_copied" : "failed_encoded");
    const std::string named = folder + "/out.mp4";
    std::ofstream(named) << "the user's";
    Lumivex::Picture::WorkingFile work(named, Lumivex::Converter::WorkFilePrefix());
    ASSERT_TRUE(work.IsOpen());
    int result;
    if (copied)
    {
        CFFmpegCommand command;
        result = command.CopyStreams(convtest::PathIn("missing.mp4"), 0, 0, {0}, "mp4", named, {}, work.Descriptor());
    }
    else
    {
        CCompressionParameter chosen = convtest::H264Aac();
        chosen.videoCodec = "THEORA";
        CVideoTranscoder transcoder;
        transcoder.SetOutputDescriptor(work.Descriptor());
        result = transcoder.Run(convtest::BasicClip(), named, nullptr, &chosen);
    }
    EXPECT_NE(result, 0);
    EXPECT_TRUE(work.StillOurs());
    std::ifstream in(named);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), "the user's");
}

INSTANTIATE_TEST_SUITE_P(Runs, WorkFile, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
    return std::string(info.param ? "copied" : "encoded");
});

// The names the work files and the write probe once had, planted as links
// to where a file would do harm: the folder still takes the conversion and
// nothing is made at the links' ends.
TEST(WriteProbe, PassesLinksPlantedAtForeseeableNames)
{
    const std::string folder = NewFolder("planted");
    const std::string pid = std::to_string(getpid());
    std::vector<std::string> planted;
    for (const char* extension : {"probe", "mp4"})
        for (int n = 0; n < 3; ++n)
        {
            const std::string name = ".lumivex-convert-" + pid + "-" + std::to_string(n) + "." + extension;
            fs::create_symlink(folder + "/target-" + std::to_string(n) + "." + extension, folder + "/" + name);
            planted.push_back(name);
        }
    std::sort(planted.begin(), planted.end());
    EXPECT_EQ(Lumivex::Converter::WhyNotWritable(wxString::FromUTF8(folder.c_str())), wxString());
    // The probe made its own file and took it away again.
    EXPECT_EQ(Names(folder), planted);
    EXPECT_NE(Lumivex::Converter::WhyNotWritable(wxString::FromUTF8((folder + "/none").c_str())), wxString());
}

std::string DamagedFirstFrame()
{
    return std::string(LV_CONVERTER_DATA) + "/damaged-first-frame.avi";
}

// Every picture of a clip damaged past its first four bytes (the length of
// its first unit): nothing of it decodes.
std::string AllFramesDamaged()
{
    static const std::string path = [] {
        std::string listing;
        convtest::Execute({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "packet=pos,size",
                           "-of", "csv=p=0:nk=0", convtest::BasicClip()},
                          &listing);
        std::ifstream in(convtest::BasicClip(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::mt19937 noise(5);
        std::istringstream lines(listing);
        std::string line;
        while (std::getline(lines, line))
        {
            long size = 0;
            long position = 0;
            if (std::sscanf(line.c_str(), "size=%ld,pos=%ld", &size, &position) != 2)
                continue;
            for (long at = position + 4; at < position + size && at < static_cast<long>(bytes.size()); ++at)
                bytes[static_cast<size_t>(at)] = static_cast<char>(noise());
        }
        const std::string out = convtest::PathIn("all-damaged.mp4");
        std::ofstream(out, std::ios::binary) << bytes;
        return out;
    }();
    return path;
}

TEST(DamagedFrames, AreLeftOutCountedAndTheRestConverted)
{
    const std::string target = convtest::PathIn("damaged.mp4");
    CCompressionParameter chosen = convtest::H264Aac();
    CVideoTranscoder transcoder;
    ASSERT_EQ(transcoder.Run(DamagedFirstFrame(), target, nullptr, &chosen), 0) << transcoder.GetFailure();
    EXPECT_GE(transcoder.GetDamagedFrames(), 1);
    const std::string reference = convtest::Clip(
        "damaged-by-ffmpeg.mp4", {"-i", DamagedFirstFrame(), "-c:v", "libx264", "-fps_mode", "passthrough"});
    const convtest::MediaInfo ours = convtest::Probe(target, true);
    const convtest::MediaInfo theirs = convtest::Probe(reference, true);
    ASSERT_NE(ours.First("video"), nullptr);
    ASSERT_NE(theirs.First("video"), nullptr);
    EXPECT_EQ(theirs.First("video")->frames, 89);
    EXPECT_EQ(ours.First("video")->frames, theirs.First("video")->frames);
}

TEST(DamagedFrames, ThePreviewShowsTheFirstFrameThatDecodes)
{
    CCompressionParameter chosen = convtest::H264Aac();
    CVideoTranscoder transcoder;
    const std::string target = convtest::PathIn("damaged-preview.mp4");
    EXPECT_EQ(transcoder.RunPreview(nullptr, DamagedFirstFrame(), target, 0, &chosen), 0) << transcoder.GetFailure();
    EXPECT_FALSE(transcoder.GetSourceFrame().empty());
    EXPECT_TRUE(convtest::FileExists(target));
}

TEST(DamagedFrames, NothingDecodedFailsWithTheReason)
{
    const std::string target = convtest::PathIn("nothing-decoded.mp4");
    CCompressionParameter chosen = convtest::H264Aac();
    CVideoTranscoder transcoder;
    EXPECT_LT(transcoder.Run(AllFramesDamaged(), target, nullptr, &chosen), 0);
    EXPECT_EQ(transcoder.GetFailure(), CResourceLibrary::GetTranslation("LBLNOPICTUREDECODED"));
    EXPECT_FALSE(convtest::FileExists(target));
}
}
