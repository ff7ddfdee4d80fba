// Writes the seed corpora of the harnesses into the folder given: for each
// harness a sub-folder of the same name holding the fixtures the tests make
// for that input (the marked test picture in every format, the same with an
// EXIF orientation, a PDF, settings and theme files as the programs write
// them, command lines of the tool's tests, the hOCR files of the OCR tests,
// and short clips of the usual containers and codecs for the player and
// the converter).
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "libPicture/tests/CodecFixtures.h"
#include "libPicture/tests/PictureFixtures.h"
#include "settings/LumivexConfigParam.h"
#include "settings/MainParam.h"
#include "settings/ScannerParam.h"
#include "theme/MainTheme.h"

#include <sane/sane.h>

namespace fs = std::filesystem;

namespace
{
bool failed = false;

void Check(bool ok, const std::string& what)
{
    if (!ok)
    {
        fprintf(stderr, "corpus: could not make %s\n", what.c_str());
        failed = true;
    }
}

struct ScanFrame
{
    int format;
    int bytesPerLine;
    int pixels;
    int lines;
    int depth;
};

struct ScanSeed
{
    const char* name;
    std::vector<ScanFrame> frames;
};

// Each frame's description, then its lines (4 when the height is unknown)
// in chunks of one line, then the end of the frame.
void WriteScanSeed(const std::string& path, const std::vector<ScanFrame>& frames)
{
    std::string bytes;
    for (size_t f = 0; f < frames.size(); ++f)
    {
        const ScanFrame& frame = frames[f];
        const int fields[6] = {
            frame.format, f + 1 == frames.size() ? 1 : 0, frame.bytesPerLine, frame.pixels, frame.lines, frame.depth};
        bytes.append(reinterpret_cast<const char*>(fields), sizeof(fields));
        const int lines = frame.lines > 0 ? frame.lines : 4;
        for (int y = 0; y < lines; ++y)
        {
            // Chunk lengths count 4 bytes: a line rounded up, the rest runs
            // on into the next line as a device's stream may.
            const int quads = (frame.bytesPerLine + 3) / 4;
            bytes.push_back(char(quads));
            for (int i = 0; i < quads * 4; ++i)
                bytes.push_back(char((y * 37 + i * 11 + int(f) * 5) & 0xff));
        }
        bytes.push_back('\0');
    }
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    Check(bool(out), path);
}

std::string Folder(const fs::path& root, const std::string& harness)
{
    fs::create_directories(root / harness);
    return (root / harness).string();
}

// A metadata seed: the harness's first byte picks the file name's extension.
void AddMetadataSeed(const std::string& folder, unsigned char pick, const std::string& source)
{
    std::vector<unsigned char> bytes = fixtures::ReadAll(source);
    bytes.insert(bytes.begin(), pick);
    fixtures::WriteAll(folder + "/" + fs::path(source).filename().string(), bytes);
}

template <class Param>
void WriteSettings(const std::string& path)
{
    Param param;
    param.OpenConfigFile(wxString::FromUTF8(path.c_str()));
    Check(param.SaveConfigFile(), path);
}

void WriteCommandLine(const std::string& path, const std::vector<std::string>& arguments)
{
    std::string bytes;
    for (const std::string& argument : arguments)
        bytes += argument + '\0';
    std::ofstream(path, std::ios::binary) << bytes;
}
}

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    lumivexfuzz::StartLibraries();
    const fs::path root = argv[1];
    const char* const extensions[] = {"jpg",  "png", "gif", "tif", "bmp", "webp", "heic",
                                      "avif", "jxl", "pfm", "exr", "dng", "svg",  "pdf"};
    for (const char* extension : extensions)
    {
        const std::string folder = Folder(root, std::string("picture_") + extension);
        Check(picturefixtures::WriteMarked(folder + "/marked." + extension, 48, 32), extension);
    }
    // ICO: the marked picture through ImageMagick, as in the save tests.
    const std::string ico = Folder(root, "picture_ico");
    Check(picturefixtures::WriteMarked(ico + "/marked.png", 32, 32) &&
              fixtures::Run({"convert", ico + "/marked.png", ico + "/marked.ico"}) == 0,
          "ico");
    fs::remove(ico + "/marked.png");
    // More than one frame or page where the reader has them.
    Check(picturefixtures::WriteAnimatedGif(root / "picture_gif" / "animated.gif", 3, lumivexfuzz::ScratchFolder()),
          "animated gif");
    Check(picturefixtures::WriteMultiPageTiff(root / "picture_tif" / "pages.tif", 2, 24, 16), "tiff pages");
    Check(picturefixtures::WriteMarkedWithOrientation6(root / "picture_jpg" / "turned.jpg", 48, 32), "turned jpg");
    // A HEIF still with a thumbnail item and a rotation, and an image
    // sequence (HEVC samples in the MP4 boxes) for the sequence reader.
    Check(picturefixtures::WriteRotatedHeif((root / "picture_heic" / "turned.heic").string(), 96, 64), "turned heic");
    const std::string sequence = Folder(root, "heifsequence") + "/frames.heics";
    Check(fixtures::Run({"ffmpeg",       "-y",
                         "-loglevel",    "error",
                         "-f",           "lavfi",
                         "-i",           "testsrc=size=32x24:rate=10",
                         "-frames:v",    "3",
                         "-c:v",         "libx265",
                         "-x265-params", "keyint=1:log-level=none",
                         "-pix_fmt",     "yuv420p",
                         "-tag:v",       "hvc1",
                         "-f",           "mp4",
                         sequence}) == 0,
          "heif sequence");

    const std::string metadata = Folder(root, "metadata");
    const std::string turnedJpeg = lumivexfuzz::ScratchFolder() + "/turned.jpg";
    const std::string turnedTiff = lumivexfuzz::ScratchFolder() + "/turned.tif";
    Check(picturefixtures::WriteMarkedWithOrientation6(turnedJpeg, 48, 32), "metadata jpg");
    Check(picturefixtures::WriteMarkedWithOrientation6(turnedTiff, 48, 32), "metadata tif");
    AddMetadataSeed(metadata, 0, turnedJpeg);
    AddMetadataSeed(metadata, 1, turnedTiff);
    AddMetadataSeed(metadata, 4, (root / "picture_heic" / "marked.heic").string());
    AddMetadataSeed(metadata, 7, (root / "picture_dng" / "marked.dng").string());

    const std::string pdf = Folder(root, "pdfpages");
    Check(picturefixtures::WriteMarked(pdf + "/one.pdf", 48, 32), "pdf");

    const std::string settings = Folder(root, "settings");
    WriteSettings<CLumivexConfigParam>(settings + "/program.xml");
    WriteSettings<Lumivex::Viewer::CMainParam>(settings + "/viewer.xml");
    WriteSettings<Lumivex::Scanner::CMainParam>(settings + "/scanner.xml");

    const std::string theme = Folder(root, "theme");
    {
        Lumivex::Viewer::CMainTheme defaults;
        defaults.OpenFile(wxString::FromUTF8((theme + "/theme.xml").c_str()));
        Check(defaults.WriteThemeFile(), "theme");
    }

    const std::string commandLine = Folder(root, "commandline");
    const std::vector<std::vector<std::string>> lines = {
        {"-y", "-i", "in.mp4", "-vsync", "cfr", "-async", "1", "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac",
         "out.mp4"},
        {"-y", "-max_error_rate", "0", "-benchmark", "-i", "in.mp4", "-c", "copy", "-map", "0:v:0", "out.mkv"},
        {"-ss", "00:00:01.5", "-t", "2", "-i", "in.mkv", "-vf", "scale=320:-2,format=yuv420p", "-b:v", "800k",
         "-metadata", "title=x", "out.mp4"},
        {"-filter_complex", "[0:v][1:v]overlay=10:10[o]", "-map", "[o]", "-shortest", "out.mp4"},
        {"-cpuflags", "-sse2", "-max_alloc", "4096", "-version"},
        {"-h", "decoder=h264"},
        {"-loglevel", "debug", "-hide_banner", "-stats", "-i", "a.wav", "-af", "volume=0.5", "-ar", "22050", "b.wav"},
    };
    for (size_t i = 0; i < lines.size(); ++i)
        WriteCommandLine(commandLine + "/line" + std::to_string(i), lines[i]);

    // Pages as devices send them: grey, colour, three-pass, bitmap, 16-bit
    // and an unknown height, in the scan-page harness's script form.
    const std::string scanPage = Folder(root, "scanpage");
    const std::vector<ScanSeed> scans = {
        {"grey8", {{SANE_FRAME_GRAY, 8, 8, 4, 8}}},
        {"colour8", {{SANE_FRAME_RGB, 24, 8, 4, 8}}},
        {"threepass", {{SANE_FRAME_RED, 8, 8, 4, 8}, {SANE_FRAME_BLUE, 8, 8, 4, 8}, {SANE_FRAME_GREEN, 8, 8, 4, 8}}},
        {"bitmap", {{SANE_FRAME_GRAY, 2, 13, 4, 1}}},
        {"grey16", {{SANE_FRAME_GRAY, 18, 8, 4, 16}}},
        {"unknown_height", {{SANE_FRAME_RGB, 26, 8, -1, 8}}},
    };
    for (const ScanSeed& seed : scans)
        WriteScanSeed(scanPage + "/" + seed.name, seed.frames);

    const std::string hocr = Folder(root, "hocr");
    for (const auto& file : fs::directory_iterator(LUMIVEX_HOCR_SEEDS))
        if (file.path().extension() == ".hocr")
            fs::copy_file(file.path(), fs::path(hocr) / file.path().filename(), fs::copy_options::overwrite_existing);

    // Clips of a quarter of a second: pictures, sound and, where the
    // container has them, subtitles. The player's and the converter's first
    // byte names the container by its place in their lists (see
    // FuzzPlayer.cpp and FuzzConverter.cpp); the converter's two top bits
    // ask for stream copies.
    struct ClipSeed
    {
        const char* name;
        unsigned char pick;
        std::vector<std::string> codecs;
    };
    const std::string srt = lumivexfuzz::ScratchFolder() + "/cue.srt";
    std::ofstream(srt) << "1\n00:00:00,000 --> 00:00:00,200\nHello\n";
    const std::vector<ClipSeed> clips = {
        {"h264_aac.mp4", 0, {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac"}},
        {"vp8_vorbis_subtitles.mkv", 1, {"-c:v", "libvpx", "-c:a", "libvorbis", "-c:s", "srt"}},
        {"mpeg4_mp3.avi", 2, {"-c:v", "mpeg4", "-c:a", "libmp3lame"}},
        {"mjpeg_pcm_subtitles.mov", 3, {"-c:v", "mjpeg", "-c:a", "pcm_s16le", "-c:s", "mov_text"}},
        {"vp9_opus.webm", 4, {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-c:a", "libopus"}},
        {"mpeg2_mp2.ts", 5, {"-c:v", "mpeg2video", "-c:a", "mp2"}},
    };
    const std::string player = Folder(root, "player");
    const std::string converter = Folder(root, "converter");
    for (const ClipSeed& clip : clips)
    {
        const std::string path = lumivexfuzz::ScratchFolder() + "/" + clip.name;
        std::vector<std::string> command = {"ffmpeg",
                                            "-nostdin",
                                            "-loglevel",
                                            "error",
                                            "-y",
                                            "-f",
                                            "lavfi",
                                            "-i",
                                            "testsrc=size=64x48:rate=10:duration=0.25",
                                            "-f",
                                            "lavfi",
                                            "-i",
                                            "sine=frequency=440:duration=0.25"};
        const bool subtitles = std::find(clip.codecs.begin(), clip.codecs.end(), "-c:s") != clip.codecs.end();
        if (subtitles)
            command.insert(command.end(), {"-i", srt, "-map", "0", "-map", "1", "-map", "2"});
        command.insert(command.end(), clip.codecs.begin(), clip.codecs.end());
        command.insert(command.end(), {"-pix_fmt", clip.codecs[1] == "mjpeg" ? "yuvj420p" : "yuv420p", path});
        if (fixtures::Run(command) != 0)
        {
            Check(false, clip.name);
            continue;
        }
        AddMetadataSeed(player, clip.pick, path);
        AddMetadataSeed(converter, clip.pick, path);
        if (clip.pick == 0)
        {
            // Both streams copied.
            std::vector<unsigned char> bytes = fixtures::ReadAll(path);
            bytes.insert(bytes.begin(), static_cast<unsigned char>(0xC0));
            fixtures::WriteAll(converter + "/copy_" + clip.name, bytes);
        }
    }

    // The fixture writers leave their intermediate files beside the result.
    for (const auto& folder : fs::directory_iterator(root))
    {
        const std::string name = folder.path().filename().string();
        std::string keep = name.rfind("picture_", 0) == 0 ? "." + name.substr(8) : std::string();
        if (name == "pdfpages")
            keep = ".pdf";
        if (keep.empty())
            continue;
        for (const auto& file : fs::directory_iterator(folder.path()))
            if (file.path().extension() != keep)
                fs::remove(file.path());
    }
    return failed ? 1 : 0;
}
