/*
 * Decodes JPEG XL data into four-channel float pictures, encodes float pictures back, and reads a
 * file's header without its pixels. Both decoding paths are event loops: they subscribe to events,
 * then call the decoder repeatedly and answer each status it returns. Full decoding hands over the
 * whole input at once and closes it, while the header path feeds the file in 64-byte steps and
 * traces what it finds. Library handles sit in unique_ptr with the deleters below, so each early
 * return frees them. Failures go to stderr and come back as false, an empty picture or untouched
 * outputs.
 */
#include "libPicture/JxlPicture.h"
#include "libPicture/LibPictureInternal.h"
#include "libUtility/Trace.h"

#include "libUtility/utility.h"

#include <jxl/decode.h>
#include <jxl/encode.h>
#include <jxl/resizable_parallel_runner.h>
#include <jxl/thread_parallel_runner.h>
#include <opencv2/imgproc.hpp>

#include <cstring>
#include <memory>
#include <optional>

namespace
{

// A picture larger than this is taken for a damaged header.

struct DecoderDeleter
{
    void operator()(JxlDecoder* d) const { JxlDecoderDestroy(d); }
};
// Runner handles are plain void pointers, for which unique_ptr has no usable default deleter. The
// resizable runner here and the thread runner below have different destroy functions, so the two
// deleters must not be exchanged.
struct ResizableRunnerDeleter
{
    void operator()(void* r) const { JxlResizableParallelRunnerDestroy(r); }
};
struct EncoderDeleter
{
    void operator()(JxlEncoder* e) const { JxlEncoderDestroy(e); }
};
struct ThreadRunnerDeleter
{
    void operator()(void* r) const { JxlThreadParallelRunnerDestroy(r); }
};

// Returns false so that a caller can report and leave in one statement. The text goes through
// fputs, not a format, so it is printed as it stands and must bring its own newline.
bool Fail(const char* message)
{
    fputs(message, stderr);
    return false;
}

// Linear search for a value's label. An unlisted value gives an empty string rather than null, so
// the result can go straight to %s or be tested by its first character.
const char* Named(const std::vector<std::pair<int, const char*>>& names, int value)
{
    for (auto& n : names)
        if (n.first == value)
            return n.second;
    return "";
}

}  // namespace

// Runs one decoder over a complete file in memory. The basic information sets width and height,
// which the later buffer request needs to allocate the picture; the ICC profile arrives between
// them. On false the outputs may be partly filled, so callers must look at the result first.
bool CJxlPicture::DecodeOneShot(const uint8_t* data, size_t size, cv::Mat& picture, int& width, int& height,
                                std::vector<uint8_t>& iccProfile)
{
    // Declared before the decoder because locals are destroyed in reverse order: the decoder goes
    // first, while the runner it points to still exists.
    std::unique_ptr<void, ResizableRunnerDeleter> runner(JxlResizableParallelRunnerCreate(nullptr));
    std::unique_ptr<JxlDecoder, DecoderDeleter> dec(JxlDecoderCreate(nullptr));
    if (!dec || !runner)
        return Fail("JxlDecoderCreate failed\n");
    if (JxlDecoderSubscribeEvents(dec.get(), JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING | JXL_DEC_FULL_IMAGE) !=
        JXL_DEC_SUCCESS)
        return Fail("JxlDecoderSubscribeEvents failed\n");
    if (JxlDecoderSetParallelRunner(dec.get(), JxlResizableParallelRunner, runner.get()) != JXL_DEC_SUCCESS)
        return Fail("JxlDecoderSetParallelRunner failed\n");
    // Four native-endian floats a pixel, with alignment 0 meaning rows without padding. The
    // library fills the fourth channel as opaque when the file has no alpha.
    JxlPixelFormat format = {4, JXL_TYPE_FLOAT, JXL_NATIVE_ENDIAN, 0};
    if (!data || size == 0)
        return Fail("Decoder error\n");
    JxlDecoderSetInput(dec.get(), data, size);
    // Tells the decoder that nothing follows, which lets it tell a finished file from a cut one.
    // The decoder reads from the caller's memory, so data must stay valid until the loop ends.
    JxlDecoderCloseInput(dec.get());
    JxlBasicInfo info;
    for (;;)
    {
        JxlDecoderStatus status = JxlDecoderProcessInput(dec.get());
        if (status == JXL_DEC_ERROR)
            return Fail("Decoder error\n");
        // The whole file was handed over above, so a request for more means that it is truncated.
        if (status == JXL_DEC_NEED_MORE_INPUT)
            return Fail("Error, already provided all input\n");
        if (status == JXL_DEC_BASIC_INFO)
        {
            if (JxlDecoderGetBasicInfo(dec.get(), &info) != JXL_DEC_SUCCESS)
                return Fail("JxlDecoderGetBasicInfo failed\n");
            // Four float samples a pixel, then the 8-bit copy and the picture's own.
            if (!Lumivex::Picture::PictureFitsBudget(info.xsize, info.ysize, 24))
                return Fail("JPEG XL picture too large\n");
            width = int(info.xsize);
            height = int(info.ysize);
            // The useful number of threads depends on the picture's size, known only from this
            // event on; hence a runner that can be resized after it was attached.
            JxlResizableParallelRunnerSetThreads(runner.get(),
                                                 JxlResizableParallelRunnerSuggestThreads(info.xsize, info.ysize));
        }
        else if (status == JXL_DEC_COLOR_ENCODING)
        {
            // The profile is fetched in two steps, length then bytes. The DATA target asks for the
            // profile of the pixels as they are delivered, which can differ from the one the file
            // was made with.
            size_t iccSize = 0;
            if (JxlDecoderGetICCProfileSize(dec.get(), &format, JXL_COLOR_PROFILE_TARGET_DATA, &iccSize) !=
                JXL_DEC_SUCCESS)
                return Fail("JxlDecoderGetICCProfileSize failed\n");
            iccProfile.resize(iccSize);
            if (JxlDecoderGetColorAsICCProfile(dec.get(), &format, JXL_COLOR_PROFILE_TARGET_DATA, iccProfile.data(),
                                               iccProfile.size()) != JXL_DEC_SUCCESS)
                return Fail("JxlDecoderGetColorAsICCProfile failed\n");
        }
        else if (status == JXL_DEC_NEED_IMAGE_OUT_BUFFER)
        {
            size_t bufferSize = 0;
            if (JxlDecoderImageOutBufferSize(dec.get(), &format, &bufferSize) != JXL_DEC_SUCCESS)
                return Fail("JxlDecoderImageOutBufferSize failed\n");
            // Four channels of four bytes make 16 bytes a pixel: 100 x 50 needs 80000. The cast
            // comes first so that the product is computed in size_t and not in int. Equality also
            // confirms that the decoder's rows have no padding, as the matrix created below has
            // none.
            size_t expected = size_t(width) * height * 16;
            if (bufferSize != expected)
            {
                fprintf(stderr, "Invalid out buffer size %zu %zu\n", bufferSize, expected);
                return false;
            }
            // The decoder writes straight into the matrix, so it must not be reallocated before
            // the frame is complete. For a later frame of the same size, create keeps the existing
            // allocation.
            picture.create(height, width, CV_32FC4);
            if (JxlDecoderSetImageOutBuffer(dec.get(), &format, picture.data, bufferSize) != JXL_DEC_SUCCESS)
                return Fail("JxlDecoderSetImageOutBuffer failed\n");
        }
        else if (status == JXL_DEC_FULL_IMAGE)
        {
            // A finished frame is not the end of the file: an animation raises this once a frame
            // and asks for a buffer again before the next, so the last frame decoded is the one
            // left in the picture.
            continue;
        }
        else if (status == JXL_DEC_SUCCESS)
        {
            return true;
        }
        else
        {
            // Only events subscribed to above are expected; any other status ends the decoding
            // instead of looping on it.
            return Fail("Unknown decoder status\n");
        }
    }
}

// Gives the decoded CV_32FC4 picture, or an empty one on failure. The size and the ICC profile
// that decoding also yields are dropped here.
cv::Mat CJxlPicture::GetPicture(const wxString& path)
{
    int64_t length = 0;
    std::unique_ptr<uint8_t[]> data = ReadFileToBuffer(path, length);
    cv::Mat picture;
    int w = 0, h = 0;
    std::vector<uint8_t> icc;
    // A missing buffer is passed on with size 0, so an unreadable file takes the same failure path
    // as an empty one.
    if (!DecodeOneShot(data.get(), data ? size_t(length) : 0, picture, w, h, icc))
        return cv::Mat();
    return picture;
}

// Encodes one still picture with the library's default frame settings. The input must be CV_32F
// with 1, 3 or 4 channels. Failures before the output loop leave output as it was passed in; a
// failure inside it clears output.
bool CJxlPicture::EncodeOneShot(const cv::Mat& picture, std::vector<uint8_t>& output)
{
    if (picture.empty() || picture.depth() != CV_32F)
        return Fail("JxlEncoderAddImageFrame failed\n");
    // The encoder takes three float channels red, green, blue: the picture's
    // blue-green-red(-alpha) pixels are arranged so before they go in.
    cv::Mat rgb;
    switch (picture.channels())
    {
    case 4:
        // The target has three channels, so alpha is dropped and not stored in the file.
        cv::cvtColor(picture, rgb, cv::COLOR_BGRA2RGB);
        break;
    case 3:
        cv::cvtColor(picture, rgb, cv::COLOR_BGR2RGB);
        break;
    case 1:
        // Grey is repeated into three equal channels, so that the format, colour encoding and byte
        // count below hold for every accepted input.
        cv::cvtColor(picture, rgb, cv::COLOR_GRAY2RGB);
        break;
    default:
        return Fail("JxlEncoderAddImageFrame failed\n");
    }
    std::unique_ptr<JxlEncoder, EncoderDeleter> enc(JxlEncoderCreate(nullptr));
    std::unique_ptr<void, ThreadRunnerDeleter> runner(
        JxlThreadParallelRunnerCreate(nullptr, JxlThreadParallelRunnerDefaultNumWorkerThreads()));
    if (!enc || !runner)
        return Fail("JxlEncoderCreate failed\n");
    if (JxlEncoderSetParallelRunner(enc.get(), JxlThreadParallelRunner, runner.get()) != JXL_ENC_SUCCESS)
        return Fail("JxlEncoderSetParallelRunner failed\n");
    JxlPixelFormat format = {3, JXL_TYPE_FLOAT, JXL_NATIVE_ENDIAN, 0};
    JxlBasicInfo info;
    // Fills every field with the library's defaults first; only those that differ are set
    // afterwards.
    JxlEncoderInitBasicInfo(&info);
    info.xsize = uint32_t(rgb.cols);
    info.ysize = uint32_t(rgb.rows);
    // 32 bits with 8 of them exponent describes an IEEE single-precision float, matching the
    // sample type in the pixel format.
    info.bits_per_sample = 32;
    info.exponent_bits_per_sample = 8;
    // Lets the encoder convert to its internal colour space for lossy coding instead of keeping
    // the samples in the original profile.
    info.uses_original_profile = JXL_FALSE;
    if (JxlEncoderSetBasicInfo(enc.get(), &info) != JXL_ENC_SUCCESS)
        return Fail("JxlEncoderSetBasicInfo failed\n");
    JxlColorEncoding color;
    // The second argument says that the picture is not grey, which holds for grey input too as it
    // was expanded above. The encoder accepts a colour encoding only after the basic information.
    JxlColorEncodingSetToSRGB(&color, JXL_FALSE);
    if (JxlEncoderSetColorEncoding(enc.get(), &color) != JXL_ENC_SUCCESS)
        return Fail("JxlEncoderSetColorEncoding failed\n");
    // The settings belong to the encoder and are freed with it, so they get no deleter of their
    // own.
    JxlEncoderFrameSettings* settings = JxlEncoderFrameSettingsCreate(enc.get(), nullptr);
    // The call below gets a pointer and a byte count but no row step, so rows must follow each
    // other without gaps; a matrix with gaps is cloned into one block. Three floats make 12 bytes
    // a pixel: 1920 x 1080 gives 24883200.
    cv::Mat packed = rgb.isContinuous() ? rgb : rgb.clone();
    if (JxlEncoderAddImageFrame(settings, &format, packed.data, size_t(packed.rows) * packed.cols * 12) !=
        JXL_ENC_SUCCESS)
        return Fail("JxlEncoderAddImageFrame failed\n");
    // Declares that no frame follows. Without it the encoder could not finish the stream in the
    // loop below.
    JxlEncoderCloseInput(enc.get());
    // Starts small and doubles whenever the encoder runs out of room; next and avail track the
    // unwritten tail.
    output.resize(64);
    uint8_t* next = output.data();
    size_t avail = output.size();
    JxlEncoderStatus status = JXL_ENC_NEED_MORE_OUTPUT;
    while (status == JXL_ENC_NEED_MORE_OUTPUT)
    {
        status = JxlEncoderProcessOutput(enc.get(), &next, &avail);
        if (status == JXL_ENC_NEED_MORE_OUTPUT)
        {
            // Resizing may move the vector's storage and leave next dangling, so the position is
            // kept as an offset. With 64 bytes all written, the offset is 64, the size becomes 128
            // and avail 64.
            size_t offset = size_t(next - output.data());
            output.resize(output.size() * 2);
            next = output.data() + offset;
            avail = output.size() - offset;
        }
    }
    // Cuts the unused tail, leaving exactly the bytes the encoder wrote.
    output.resize(size_t(next - output.data()));
    if (status != JXL_ENC_SUCCESS)
    {
        output.clear();
        return Fail("JxlEncoderProcessOutput failed\n");
    }
    return true;
}

// Returns nothing: a caller learns of a failed encoding or write only through stderr.
void CJxlPicture::SavePicture(const cv::Mat& picture, const wxString& path)
{
    std::vector<uint8_t> bytes;
    // A failed encoding writes no file rather than an unreadable one.
    if (!EncodeOneShot(picture, bytes) || bytes.empty())
        return;
    if (!WriteBufferToFile(path, bytes.data(), int64_t(bytes.size())))
        fprintf(stderr, "JPEG XL: cannot write %s\n", ConvertToUTF8(path).c_str());
}

// Takes the size from the header without decoding pixels. If the file cannot be opened or the
// decoder cannot be set up, width and height keep the caller's values.
void CJxlPicture::GetDimensions(const wxString& path, int& width, int& height)
{
    const std::string name = ConvertToUTF8(path);
    FILE* file = fopen(name.c_str(), "rb");
    if (!file)
    {
        fprintf(stderr, "Failed to read file %s\n", name.c_str());
        return;
    }
    if (const std::optional<JxlBasicInfo> info = ReadBasicInfo(file))
    {
        width = int(info->xsize);
        height = int(info->ysize);
    }
    else
    {
        fprintf(stderr, "JPEG XL: no decoder for the header of %s\n", name.c_str());
    }
    fclose(file);
}

namespace
{
// The header report, as traces: the basic information and the extra
// channels.
void TraceBasicInfo(JxlDecoder* dec, const JxlBasicInfo& info)
{
    LUMIVEX_TRACE("dimensions: %ux%u\n", info.xsize, info.ysize);
    LUMIVEX_TRACE("have_container: %d\n", info.have_container);
    LUMIVEX_TRACE("uses_original_profile: %d\n", info.uses_original_profile);
    LUMIVEX_TRACE("bits_per_sample: %d\n", info.bits_per_sample);
    // A nonzero exponent width marks floating-point samples; integer samples have 0.
    if (info.exponent_bits_per_sample)
        LUMIVEX_TRACE("float, with exponent_bits_per_sample: %d\n", info.exponent_bits_per_sample);
    // 255 nits, a minimum of 0 and no relative scaling are the format's defaults, so tone-mapping
    // values are traced only when one of them differs.
    if (info.intensity_target != 255.f || info.min_nits != 0.f || info.relative_to_max_display)
    {
        LUMIVEX_TRACE("intensity_target: %f\n", info.intensity_target);
        LUMIVEX_TRACE("min_nits: %f\n", info.min_nits);
        LUMIVEX_TRACE("relative_to_max_display: %d\n", info.relative_to_max_display);
        LUMIVEX_TRACE("linear_below: %f\n", info.linear_below);
    }
    LUMIVEX_TRACE("have_preview: %d\n", info.have_preview);
    if (info.have_preview)
    {
        LUMIVEX_TRACE("preview xsize: %u\n", info.preview.xsize);
        LUMIVEX_TRACE("preview ysize: %u\n", info.preview.ysize);
    }
    LUMIVEX_TRACE("have_animation: %d\n", info.have_animation);
    if (info.have_animation)
    {
        LUMIVEX_TRACE("ticks per second (numerator / denominator): %u / %u\n", info.animation.tps_numerator,
                      info.animation.tps_denominator);
        LUMIVEX_TRACE("num_loops: %u\n", info.animation.num_loops);
        LUMIVEX_TRACE("have_timecodes: %d\n", info.animation.have_timecodes);
    }
    static const char* const orientations[] = {
        "Normal",     "Flipped horizontally", "Upside down",     "Flipped vertically",
        "Transposed", "90 degrees clockwise", "Anti-Transposed", "90 degrees counter-clockwise"};
    // Orientations are numbered from 1 and the table from 0: value 6 picks entry 5, "90 degrees
    // clockwise". The range test keeps other values from indexing outside the table.
    if (info.orientation >= 1 && info.orientation <= 8)
        LUMIVEX_TRACE("orientation: %d (%s)\n", info.orientation, orientations[info.orientation - 1]);
    else
        fprintf(stderr, "Invalid orientation\n");
    LUMIVEX_TRACE("num_extra_channels: %d\n", info.num_extra_channels);
    // Keys are the numeric values of the library's channel type enumeration; the gap before 16 is
    // deliberate in that numbering, and values in it get the "Unknown" text below.
    static const std::vector<std::pair<int, const char*>> types = {
        {0, "Alpha"},       {1, "Depth"},
        {2, "Spot color"},  {3, "Selection mask"},
        {4, "K (of CMYK)"}, {5, "CFA (Bayer data)"},
        {6, "Thermal"},     {16, "Unknown but can be ignored"}};
    for (uint32_t i = 0; i < info.num_extra_channels; ++i)
    {
        JxlExtraChannelInfo extra;
        if (JxlDecoderGetExtraChannelInfo(dec, i, &extra) != JXL_DEC_SUCCESS)
        {
            fprintf(stderr, "JxlDecoderGetExtraChannelInfo failed\n");
            // The first channel that cannot be read ends the channel report; what was traced
            // before it stands, and the caller is not told.
            break;
        }
        LUMIVEX_TRACE("extra channel %u:\n", i);
        const char* type = Named(types, int(extra.type));
        LUMIVEX_TRACE("  type: %s\n", *type ? type : "Unknown, please update your libjxl");
        LUMIVEX_TRACE("  bits_per_sample: %u\n", extra.bits_per_sample);
        if (extra.exponent_bits_per_sample)
            LUMIVEX_TRACE("  float, with exponent_bits_per_sample: %u\n", extra.exponent_bits_per_sample);
        // The shift is a power of two: a dim_shift of 3 means the channel is stored at one eighth
        // of the size in each direction and traced as upsampled 8x.
        if (extra.dim_shift)
            LUMIVEX_TRACE("  dim_shift: %u (upsampled %ux)\n", extra.dim_shift, 1u << extra.dim_shift);
        if (extra.name_length)
        {
            // The reported length leaves out the terminating zero, so one byte is added for it,
            // and the size passed on includes it.
            std::vector<char> name(extra.name_length + 1);
            if (JxlDecoderGetExtraChannelName(dec, i, name.data(), name.size()) != JXL_DEC_SUCCESS)
            {
                fprintf(stderr, "JxlDecoderGetExtraChannelName failed\n");
                break;
            }
            LUMIVEX_TRACE("  name: %s\n", name.data());
        }
        if (extra.type == JXL_CHANNEL_ALPHA)
            LUMIVEX_TRACE("  alpha_premultiplied: %d (%s)\n", extra.alpha_premultiplied,
                          extra.alpha_premultiplied ? "Premultiplied" : "Non-premultiplied");
        if (extra.type == JXL_CHANNEL_SPOT_COLOR)
            LUMIVEX_TRACE("  spot_color: (%f, %f, %f) with opacity %f\n", extra.spot_color[0], extra.spot_color[1],
                          extra.spot_color[2], extra.spot_color[3]);
        if (extra.type == JXL_CHANNEL_CFA)
            LUMIVEX_TRACE("  cfa_channel: %u\n", extra.cfa_channel);
    }
}

// Asks first for the colour description as enumerated fields, which succeeds only if the file's
// profile can be expressed so; otherwise falls back to the ICC profile and traces a few fields of
// its header.
void TraceColorEncoding(JxlDecoder* dec)
{
    LUMIVEX_TRACE("color profile:\n");
    JxlColorEncoding color;
    if (JxlDecoderGetColorAsEncodedProfile(dec, nullptr, JXL_COLOR_PROFILE_TARGET_ORIGINAL, &color) == JXL_DEC_SUCCESS)
    {
        static const std::vector<std::pair<int, const char*>> spaces = {
            {0, "RGB color"}, {1, "Grayscale"}, {2, "XYB"}, {3, "Unknown"}};
        static const std::vector<std::pair<int, const char*>> whites = {
            {1, "D65"}, {2, "Custom"}, {10, "E"}, {11, "P3"}};
        static const std::vector<std::pair<int, const char*>> primaries = {
            {1, "sRGB"}, {2, "Custom"}, {9, "Rec.2100"}, {11, "P3"}};
        static const std::vector<std::pair<int, const char*>> transfers = {
            {1, "709"}, {2, "Unknown"}, {8, "Linear"}, {13, "sRGB"}, {16, "PQ"}, {17, "DCI"}, {18, "HLG"}};
        static const std::vector<std::pair<int, const char*>> intents = {
            {0, "Perceptual"}, {1, "Relative"}, {2, "Saturation"}, {3, "Absolute"}};
        LUMIVEX_TRACE("  format: JPEG XL encoded color profile\n");
        LUMIVEX_TRACE("  color_space: %d (%s)\n", color.color_space, Named(spaces, color.color_space));
        LUMIVEX_TRACE("  white_point: %d (%s)\n", color.white_point, Named(whites, color.white_point));
        if (color.white_point == JXL_WHITE_POINT_CUSTOM)
            LUMIVEX_TRACE("  white_point XY: %f %f\n", color.white_point_xy[0], color.white_point_xy[1]);
        // Primaries have a meaning only for RGB or unknown spaces; for grey and XYB the field is
        // not traced.
        if (color.color_space == JXL_COLOR_SPACE_RGB || color.color_space == JXL_COLOR_SPACE_UNKNOWN)
        {
            LUMIVEX_TRACE("  primaries: %d (%s)\n", color.primaries, Named(primaries, color.primaries));
            if (color.primaries == JXL_PRIMARIES_CUSTOM)
            {
                LUMIVEX_TRACE("  red primaries XY: %f %f\n", color.primaries_red_xy[0], color.primaries_red_xy[1]);
                LUMIVEX_TRACE("  green primaries XY: %f %f\n", color.primaries_green_xy[0],
                              color.primaries_green_xy[1]);
                LUMIVEX_TRACE("  blue primaries XY: %f %f\n", color.primaries_blue_xy[0], color.primaries_blue_xy[1]);
            }
        }
        // A pure gamma curve keeps its exponent in a separate field, so it is traced as a number
        // instead of being looked up by name.
        if (color.transfer_function == JXL_TRANSFER_FUNCTION_GAMMA)
            LUMIVEX_TRACE("  transfer_function: gamma: %f\n", color.gamma);
        else
            LUMIVEX_TRACE("  transfer_function: %d (%s)\n", color.transfer_function,
                          Named(transfers, color.transfer_function));
        LUMIVEX_TRACE("  rendering_intent: %d (%s)\n", color.rendering_intent, Named(intents, color.rendering_intent));
    }
    else
    {
        size_t size = 0;
        LUMIVEX_TRACE("  format: ICC profile\n");
        if (JxlDecoderGetICCProfileSize(dec, nullptr, JXL_COLOR_PROFILE_TARGET_ORIGINAL, &size) != JXL_DEC_SUCCESS)
        {
            fprintf(stderr, "JxlDecoderGetICCProfileSize failed\n");
            return;
        }
        LUMIVEX_TRACE("  ICC profile size: %zu\n", size);
        // An ICC profile starts with a 128-byte header and a 4-byte tag count, 132 bytes in all.
        // Anything shorter is refused, which also keeps the fixed offsets read below inside the
        // buffer.
        if (size <= 131)
        {
            fprintf(stderr, "ICC profile too small\n");
            return;
        }
        std::vector<uint8_t> icc(size);
        if (JxlDecoderGetColorAsICCProfile(dec, nullptr, JXL_COLOR_PROFILE_TARGET_ORIGINAL, icc.data(), icc.size()) !=
            JXL_DEC_SUCCESS)
        {
            fprintf(stderr, "JxlDecoderGetColorAsICCProfile failed\n");
            return;
        }
        // ICC signatures are four characters without a terminating zero, so the precision in %.4s
        // is what stops the read.
        LUMIVEX_TRACE("  CMM type: \"%.4s\"\n", reinterpret_cast<const char*>(icc.data() + 4));
        LUMIVEX_TRACE("  color space: \"%.4s\"\n", reinterpret_cast<const char*>(icc.data() + 16));
        // The intent is a big-endian 32-bit number at bytes 64 to 67; its defined values, 0 to 3,
        // fit in the last byte.
        LUMIVEX_TRACE("  rendering intent: %d\n", int(icc[67]));
    }
}

// False when the frame's header cannot be read.
bool TraceFrame(JxlDecoder* dec, const JxlBasicInfo& info)
{
    JxlFrameHeader header;
    if (JxlDecoderGetFrameHeader(dec, &header) != JXL_DEC_SUCCESS)
    {
        fprintf(stderr, "JxlDecoderGetFrameHeader failed\n");
        return false;
    }
    LUMIVEX_TRACE("frame:\n");
    if (header.name_length)
    {
        std::vector<char> name(header.name_length + 1);
        if (JxlDecoderGetFrameName(dec, name.data(), name.size()) != JXL_DEC_SUCCESS)
        {
            fprintf(stderr, "JxlDecoderGetFrameName failed\n");
            return false;
        }
        LUMIVEX_TRACE("  name: %s\n", name.data());
    }
    // The tick rate is a fraction taken from the file; a numerator of 0 would divide by zero in
    // the next step.
    if (info.have_animation && info.animation.tps_numerator)
    {
        // Ticks over ticks per second, in milliseconds: 5 ticks at 100/1 a second give 5 * 1000 *
        // 1 / 100 = 50 ms.
        float ms = header.duration * 1000.f * info.animation.tps_denominator / info.animation.tps_numerator;
        LUMIVEX_TRACE("  Duration: %u ticks (%f ms)\n", header.duration, ms);
        if (info.animation.have_timecodes)
            LUMIVEX_TRACE("  Time code: %X\n", header.timecode);
    }
    return true;
}

// Hands the decoder what it kept of the input and up to 64 more bytes of
// the file; false at the end of the file.
bool FeedMore(JxlDecoder* dec, FILE* file, std::vector<uint8_t>& buffer)
{
    // Returns how many bytes at the end of the buffer the decoder has not consumed, and ends its
    // hold on the buffer. That must come before the buffer is replaced and new input set. On the
    // first call there is no input and the count is 0.
    const size_t kept = JxlDecoderReleaseInput(dec);
    // The unconsumed tail must come again in front of the new bytes: with 10 bytes kept and 64
    // read, the decoder next gets 74.
    std::vector<uint8_t> next(buffer.end() - std::ptrdiff_t(kept), buffer.end());
    const size_t old = next.size();
    next.resize(old + 64);
    const size_t got = fread(next.data() + old, 1, 64, file);
    if (got == 0)
    {
        fprintf(stderr, "Unexpected EOF\n");
        return false;
    }
    // A short read near the end of the file leaves fewer than 64 new bytes; the rest is cut off so
    // that the decoder never sees filler.
    next.resize(old + got);
    // The decoder keeps a pointer into buffer after this function returns, so the bytes move to
    // the caller's vector, which outlives the call.
    buffer.swap(next);
    JxlDecoderSetInput(dec, buffer.data(), buffer.size());
    return true;
}
}

// Reads from the file's current position and leaves closing it to the caller. An empty result
// means only that the decoder could not be set up. A later failure still returns info: all zeros
// if the basic information was not reached, otherwise the values already read.
std::optional<JxlBasicInfo> CJxlPicture::ReadBasicInfo(FILE* file)
{
    std::unique_ptr<JxlDecoder, DecoderDeleter> dec(JxlDecoderCreate(nullptr));
    if (!dec)
    {
        fprintf(stderr, "JxlDecoderCreate failed\n");
        return std::nullopt;
    }
    // Keeps the picture as stored, so size and orientation are reported before any turn the header
    // asks for. Must be set before processing starts.
    JxlDecoderSetKeepOrientation(dec.get(), JXL_TRUE);
    // Full images are not subscribed to, so frame headers are reported without their pixels being
    // decoded.
    if (JxlDecoderSubscribeEvents(dec.get(), JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING | JXL_DEC_FRAME) !=
        JXL_DEC_SUCCESS)
    {
        fprintf(stderr, "JxlDecoderSubscribeEvents failed\n");
        return std::nullopt;
    }
    JxlBasicInfo info;
    // Gives the returned structure defined values even when the loop ends before the basic
    // information arrives.
    std::memset(&info, 0, sizeof(info));
    std::vector<uint8_t> buffer;
    for (bool done = false; !done;)
    {
        switch (JxlDecoderProcessInput(dec.get()))
        {
        // Also how reading starts: the decoder has no input at first, so its first call asks for
        // some. The end of the file ends the loop.
        case JXL_DEC_NEED_MORE_INPUT:
            done = !FeedMore(dec.get(), file, buffer);
            break;
        case JXL_DEC_BASIC_INFO:
            if (JxlDecoderGetBasicInfo(dec.get(), &info) != JXL_DEC_SUCCESS)
            {
                fprintf(stderr, "JxlDecoderGetBasicInfo failed\n");
                done = true;
            }
            else
                TraceBasicInfo(dec.get(), info);
            break;
        case JXL_DEC_COLOR_ENCODING:
            TraceColorEncoding(dec.get());
            break;
        case JXL_DEC_FRAME:
            // Uses the tick rate from info, which the basic information event has filled by the
            // time a frame is reported.
            done = !TraceFrame(dec.get(), info);
            break;
        case JXL_DEC_SUCCESS:
            done = true;
            break;
        case JXL_DEC_ERROR:
            fprintf(stderr, "Decoder error\n");
            done = true;
            break;
        default:
            fprintf(stderr, "Unexpected decoder status\n");
            done = true;
            break;
        }
    }
    return info;
}
