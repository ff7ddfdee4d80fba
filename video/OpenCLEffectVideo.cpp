/*
 * Turns decoded NV12 or planar 4:2:0 frames into a picture held in OpenCV UMats, runs effects on
 * it and hands it out as BGRA, BGR or 4:2:0 planes. The Convert methods share RunConversion, which
 * uploads the planes and runs an OpenCL kernel, while SetNV12Data and SetYUV420Data convert with
 * OpenCV instead. Two pictures are kept: source, filled by a conversion or a setter, and output,
 * made from it by InterpolationZoom. Current picks output once it has been made, so stabilization
 * and rotation, which work on source, must come before the zoom to show in its result. Conversions
 * may run on another thread than the constructor, which is why the OpenCL context is remembered
 * and bound again.
 */
#include "video/OpenCLEffectVideo.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include <opencv2/core/ocl.hpp>
#include <opencv2/imgproc.hpp>

#include "filters/VideoEffectParameter.h"
#include "libFiltre/OpenCLFilter.h"
#include "libFiltre/OpenCLParameter.h"
#include "libFiltre/VideoStabilization.h"
#include "libFiltre/hqdn3d.h"
#include "libUtility/utility.h"
#include "resources/ResourceLibrary.h"

namespace Lumivex::OpenCL
{
namespace
{
// The execution context the last constructor found current (on the UI
// thread, the one OpenGL shares with). Conversions bind it to whichever
// thread they run on. Held until the program ends.
class RememberedContext
{
public:
    static RememberedContext& Get()
    {
        static RememberedContext instance;
        return instance;
    }
    void Remember()
    {
        cv::ocl::OpenCLExecutionContext current;
        try
        {
            // Asking for the current context can throw where OpenCL is not usable; the context
            // remembered earlier then stays in place.
            current = cv::ocl::OpenCLExecutionContext::getCurrent();
        }
        catch (const cv::Exception&)
        {
            return;
        }
        std::lock_guard<std::mutex> hold(lock);
        context = current;
    }
    void BindToThisThread()
    {
        cv::ocl::OpenCLExecutionContext copy;
        {
            // The lock covers just the copy of the handle, so that binding, which calls into
            // OpenCV, runs outside it.
            std::lock_guard<std::mutex> hold(lock);
            copy = context;
        }
        // Nothing was remembered, so the thread keeps the context it has. A failed bind below is
        // ignored as well: RunConversion checks afterwards whether a context exists and returns
        // false without one.
        if (copy.empty())
            return;
        try
        {
            copy.bind();
        }
        catch (const cv::Exception&)
        {
        }
    }

private:
    std::mutex lock;
    cv::ocl::OpenCLExecutionContext context;
};

// Owns the argument records of one kernel run.
struct ArgumentList
{
    std::vector<COpenCLParameter*> records;
    ArgumentList() = default;
    ArgumentList(const ArgumentList&) = delete;
    ArgumentList& operator=(const ArgumentList&) = delete;
    // The records are raw pointers made by the Add methods, and they are freed here on the early
    // return after a failed kernel run too.
    ~ArgumentList()
    {
        for (COpenCLParameter* record : records)
            delete record;
    }
    void AddInt(const char* name, int value)
    {
        auto* record = new COpenCLParameterInt();
        records.push_back(record);
        record->SetLibelle(name);
        record->SetValue(value);
    }
    void AddDeviceBuffer(const char* name, const cv::UMat& picture, cv::AccessFlag access = cv::ACCESS_READ)
    {
        auto* record = new COpenCLParameterClMem();
        records.push_back(record);
        record->SetLibelle(name);
        // The call is qualified to reach the base class version, which takes the memory handle.
        // The access flag matters: asking for the handle with write access tells OpenCV that the
        // device copy will be newer than a host copy.
        record->COpenCLParameter::SetValue(static_cast<cl_mem>(picture.handle(access)));
        // Borrowed from the UMat: the runner must not release it.
        record->SetKeepAfterRun(true);
    }
};

// A chroma plane as the kernel reads it: `rows` rows `stride` bytes apart,
// of which the first `rowBytes` are used. The caller's bytes serve as they
// are when they have that layout; otherwise (another line size, a plane of
// height / 2 rows for an odd height) they are copied into `store` with the
// last row repeated. The caller's rows are `given` bytes apart when it says
// so; else the layout is read from the byte count: a whole number of rows
// of (heightIn + 1) / 2 or heightIn / 2, the kernel's own line size first.
// Null when the bytes cannot hold the plane's rows.
const uint8_t* FitChromaPlane(const uint8_t* data, size_t size, size_t given, size_t stride, size_t rowBytes,
                              int heightIn, std::vector<uint8_t>& store, size_t& fittedSize)
{
    // Rounded up, so a height of 1081 needs 541 chroma rows.
    const size_t rows = static_cast<size_t>(heightIn + 1) / 2;
    if (data == nullptr || rows == 0 || stride < rowBytes)
        return nullptr;
    size_t sourceStride = 0;
    size_t sourceRows = 0;
    if (given > 0)
    {
        sourceStride = given;
        // Counts the whole rows that the bytes hold, capped at the rows needed. With 540 rows, a
        // line size of 1024, 960 used bytes and a size of 539 * 1024 + 960, the division gives 539
        // and the test below adds the short last row.
        sourceRows = std::min(rows, size / given);
        // The last row need not be padded out to the line size.
        if (sourceRows < rows && size >= sourceRows * given + rowBytes)
            ++sourceRows;
    }
    else
    {
        // For an even height both candidates are equal. For a height of 5 they are 3 and 2, the
        // second being a plane whose odd last row was left out.
        const size_t candidates[2] = {rows, static_cast<size_t>(heightIn) / 2};
        for (size_t r : candidates)
            if (r > 0 && size == stride * r)
            {
                sourceStride = stride;
                sourceRows = r;
            }
        // Runs when the kernel's own line size did not match, and derives a line size from the
        // byte count. For a height of 5, 24 bytes and 10 used bytes per row, 3 rows would be 8
        // bytes wide and are refused, so 2 rows of 12 are taken. The fuller count is tried first
        // and the first match stays.
        for (size_t r : candidates)
            if (sourceRows == 0 && r > 0 && size % r == 0 && size / r >= rowBytes)
            {
                sourceStride = size / r;
                sourceRows = r;
            }
        // Last resort: a buffer longer than the plane, read with the kernel's line size and its
        // tail ignored.
        if (sourceRows == 0 && size >= stride * rows)
        {
            sourceStride = stride;
            sourceRows = rows;
        }
    }
    if (sourceRows == 0 || sourceStride < rowBytes)
        return nullptr;
    // No copy is made here, so the returned pointer is valid just as long as the caller's bytes.
    if (sourceStride == stride && sourceRows == rows)
    {
        fittedSize = size;
        return data;
    }
    // The padding behind the used bytes stays zero. The result points into store, which must
    // therefore outlive its use.
    store.assign(stride * rows, 0);
    for (size_t row = 0; row < rows; ++row)
    {
        // Row numbers past the last source row are held at it: with 2 source rows and 3 wanted,
        // rows 0, 1 and 1 are copied. Copying rowBytes and not the full line size avoids reading
        // past a last row that has no padding.
        const uint8_t* from = data + std::min(row, sourceRows - 1) * sourceStride;
        std::memcpy(store.data() + row * stride, from, rowBytes);
    }
    fittedSize = store.size();
    return store.data();
}

// An 8-bit picture grown to even width and height by repeating its last
// column and row (OpenCV's 4:2:0 conversions need even sizes).
cv::Mat PadToEven(const cv::Mat& picture)
{
    const int right = picture.cols % 2;
    const int bottom = picture.rows % 2;
    // An even picture is returned as a header on the same pixels, so the result may share memory
    // with the argument.
    if (right == 0 && bottom == 0)
        return picture;
    cv::Mat padded;
    cv::copyMakeBorder(picture, padded, 0, bottom, 0, right, cv::BORDER_REPLICATE);
    return padded;
}

// A plane cut to size, or grown to it by repeating its last column and row:
// chroma planes come with padded rows (wider) or, for an odd height, one row
// short.
cv::Mat FitPlane(const cv::Mat& plane, cv::Size size)
{
    // A view of the plane without a copy; when it already has the wanted size it is returned like
    // that and still refers to the caller's memory.
    const cv::Mat cut = plane(cv::Rect(0, 0, std::min(plane.cols, size.width), std::min(plane.rows, size.height)));
    if (cut.size() == size)
        return cut;
    cv::Mat grown;
    cv::copyMakeBorder(cut, grown, 0, size.height - cut.rows, 0, size.width - cut.cols, cv::BORDER_REPLICATE);
    return grown;
}

// Packs a 4:2:0 frame (each plane of its own layout) into one I420 block of
// even size and returns the BGR picture of width x height. OpenCV reads it as
// BT.601 limited range, as it does NV12.
cv::Mat BgrFromPlanes(const cv::Mat& y, const cv::Mat& u, const cv::Mat& v, int width, int height)
{
    const int evenWidth = width + width % 2;
    const int evenHeight = height + height % 2;
    // I420 stores luma, then U, then V without gaps. A 5 x 3 frame becomes 6 x 4: four luma rows
    // of 6 bytes, then 3 x 2 = 6 bytes of U and 6 of V, which fill the two remaining rows.
    cv::Mat block(evenHeight * 3 / 2, evenWidth, CV_8UC1);
    FitPlane(y, cv::Size(evenWidth, evenHeight)).copyTo(block(cv::Rect(0, 0, evenWidth, evenHeight)));
    const cv::Size chromaSize(evenWidth / 2, evenHeight / 2);
    uint8_t* chromaStart = block.ptr(evenHeight);
    // These headers lie on the block itself, and their size and type match what FitPlane returns,
    // so the copies below write into the block instead of allocating.
    cv::Mat uPart(chromaSize, CV_8UC1, chromaStart);
    cv::Mat vPart(chromaSize, CV_8UC1, chromaStart + chromaSize.area());
    FitPlane(u, chromaSize).copyTo(uPart);
    FitPlane(v, chromaSize).copyTo(vPart);
    cv::Mat bgr;
    cv::cvtColor(block, bgr, cv::COLOR_YUV2BGR_I420);
    // Removes the column or row added for evenness. The clone gives a continuous picture that does
    // not hold on to the larger one.
    if (bgr.cols != width || bgr.rows != height)
        bgr = bgr(cv::Rect(0, 0, width, height)).clone();
    return bgr;
}
}

COpenCLEffectVideo::COpenCLEffectVideo() : filter(new COpenCLFilter())
{
    try
    {
        const cv::ocl::Device& device = cv::ocl::Device::getDefault();
        // A GPU gets its own copy of the host data, while other devices work on the host memory in
        // place. The latter is also the choice when no device can be queried.
        bufferFlags = device.type() == cv::ocl::Device::TYPE_GPU ? CL_MEM_COPY_HOST_PTR : CL_MEM_USE_HOST_PTR;
    }
    catch (const cv::Exception&)
    {
        bufferFlags = CL_MEM_USE_HOST_PTR;
    }
    // Must run on the thread whose context the conversions are to use, since OpenCV keeps the
    // execution context per thread.
    RememberedContext::Get().Remember();
}

COpenCLEffectVideo::~COpenCLEffectVideo()
{
    // Both objects are owned here. The denoiser is made on the first use of ApplyHqdn3d, and
    // deleting a null pointer does nothing.
    delete filter;
    delete denoiser;
}

// Returned by reference, so that effects can replace or rewrite the picture in place whichever of
// the two it is.
cv::UMat& COpenCLEffectVideo::Current()
{
    return outputMade ? output : source;
}

bool COpenCLEffectVideo::IsOk()
{
    return !Current().empty();
}

// Common path of the three Convert methods. Luma comes either from host bytes or, when deviceY is
// given, from a buffer already on the device; chromaPlanes is 1 for interleaved pairs and 2 for
// separate planes. The checks return false before source is changed, so the former picture stays
// usable.
bool COpenCLEffectVideo::RunConversion(const char* programKey, const uint8_t* dataY, const size_t& sizeY,
                                       const cv::UMat* deviceY, const uint8_t* const* chroma, const size_t* chromaSizes,
                                       int chromaPlanes, int widthIn, int heightIn, int lineSize, int widthOut,
                                       int heightOut, int colorRange, int colorSpace, int chromaLine)
{
    if (widthOut <= 0 || heightOut <= 0 || heightIn <= 0 || lineSize <= 0)
        return false;
    // The last row needs its visible bytes but not its padding. With a line size of 2048, 1080
    // rows and a width of 1920 that is 2048 * 1079 + 1920 = 2211712 bytes, 128 fewer than full
    // rows would take.
    const size_t lumaNeeded = static_cast<size_t>(lineSize) * static_cast<size_t>(heightIn - 1) +
                              static_cast<size_t>(std::min(lineSize, widthOut));
    if (deviceY == nullptr && (dataY == nullptr || sizeY < lumaNeeded))
        return false;
    if (deviceY != nullptr && deviceY->total() * deviceY->elemSize() < lumaNeeded)
        return false;

    // The kernel's chroma layout: (heightIn + 1) / 2 rows; NV12 rows hold
    // U,V pairs and are the luma line size rounded up to even, 4:2:0 rows
    // half of it rounded up.
    const size_t halfLine = static_cast<size_t>(lineSize + 1) / 2;
    // An odd width still needs a chroma sample for its last column: 1919 gives 960 samples, which
    // is 1920 bytes per NV12 row or 960 bytes in each separate plane.
    const size_t halfWidth = static_cast<size_t>(std::min(widthOut, lineSize) + 1) / 2;
    const size_t stride = chromaPlanes == 1 ? halfLine * 2 : halfLine;
    const size_t rowBytes = chromaPlanes == 1 ? halfWidth * 2 : halfWidth;
    // Holds refitted planes until the uploads below have copied them.
    std::vector<uint8_t> store[2];
    const uint8_t* fitted[2] = {nullptr, nullptr};
    size_t fittedSize[2] = {0, 0};
    for (int plane = 0; plane < chromaPlanes; ++plane)
    {
        // A chroma line size of zero or less counts as not given, and the layout is then derived
        // from the byte count.
        fitted[plane] = FitChromaPlane(chroma[plane], chromaSizes[plane], static_cast<size_t>(std::max(chromaLine, 0)),
                                       stride, rowBytes, heightIn, store[plane], fittedSize[plane]);
        if (fitted[plane] == nullptr)
            return false;
    }

    // Binding comes before the context check and the kernel lookup, because both use the context
    // of the calling thread.
    RememberedContext::Get().BindToThisThread();
    if (cv::ocl::Context::getDefault(false).ptr() == nullptr)
        return false;
    cv::ocl::Kernel& kernel = ConversionKernel(programKey);
    if (kernel.empty())
    {
        fprintf(stderr, "OpenCL: the kernel did not run\n");
        return false;
    }

    // The planes go into buffers kept from frame to frame (made again only
    // for another size), and so does the picture the kernel writes.
    if (deviceY == nullptr)
        Upload(planes[0], dataY, sizeY);
    for (int plane = 0; plane < chromaPlanes; ++plane)
        Upload(planes[1 + plane], fitted[plane], fittedSize[plane]);
    // Keeps the present buffer when size and type are unchanged.
    converted.create(heightOut, widthOut, CV_8UC4);
    {
        ArgumentList arguments;
        // The position in the list becomes the kernel argument index, so this order must match the
        // parameters of Convert. The names do not decide it: U and V are both added as chroma.
        arguments.AddDeviceBuffer("output", converted, cv::ACCESS_WRITE);
        arguments.AddDeviceBuffer("inputY", deviceY != nullptr ? *deviceY : planes[0]);
        for (int plane = 0; plane < chromaPlanes; ++plane)
            arguments.AddDeviceBuffer("chroma", planes[1 + plane]);
        arguments.AddInt("widthIn", widthIn);
        arguments.AddInt("heightIn", heightIn);
        arguments.AddInt("widthOut", widthOut);
        arguments.AddInt("heightOut", heightOut);
        arguments.AddInt("LineSize", lineSize);
        arguments.AddInt("ColorRange", colorRange);
        arguments.AddInt("ColorSpace", colorSpace);
        auto handle = static_cast<cl_kernel>(kernel.ptr());
        int index = 0;
        for (COpenCLParameter* argument : arguments.records)
            argument->Add(handle, index++);
        // Work groups of a fixed shape (the kernel passes over the items
        // beyond the picture): left to itself a CPU runtime may take one
        // item per group.
        size_t local[2] = {16, 16};
        // Each side is rounded up to a multiple of 16, as OpenCL 1.x requires for a given group
        // size: 1920 stays 1920 and 1080 becomes 1088.
        size_t globalSize[2] = {(static_cast<size_t>(widthOut) + local[0] - 1) / local[0] * local[0],
                                (static_cast<size_t>(heightOut) + local[1] - 1) / local[1] * local[1]};
        // The last argument makes the call wait for the kernel, so the argument records can be
        // freed and the plane buffers filled again afterwards.
        if (!kernel.run(2, globalSize, local, true))
        {
            fprintf(stderr, "OpenCL: the kernel did not run\n");
            return false;
        }
    }
    // The kernel's blue-green-red-alpha picture is the source as it is: the
    // view and the texture take four channels, and the steps that need three
    // make them when they run.
    source = converted;
    sourceIsRgba = false;
    return true;
}

cv::ocl::Kernel& COpenCLEffectVideo::ConversionKernel(const char* programKey)
{
    // The lookup adds an empty kernel for a new key. The program is then built on first use and
    // reused for later frames; a kernel that could not be made stays empty, so the next call tries
    // again.
    cv::ocl::Kernel& kernel = kernels[programKey];
    if (kernel.empty())
    {
        const std::string text = ConvertToStdString(CResourceLibrary::GetOpenCLUcharProgram(programKey));
        cv::String errors;
        const cv::ocl::Program program =
            cv::ocl::Context::getDefault(false).getProg(cv::ocl::ProgramSource(text), "", errors);
        kernel.create("Convert", program);
    }
    return kernel;
}

void COpenCLEffectVideo::Upload(cv::UMat& buffer, const uint8_t* data, size_t size)
{
    // A one-row header over the caller's bytes, used just as the source of the copy. The
    // const_cast is needed because cv::Mat takes a non-const pointer. The size has to fit in an
    // int.
    const cv::Mat bytes(1, static_cast<int>(size), CV_8UC1, const_cast<uint8_t*>(data));
    bytes.copyTo(buffer);
}

cv::UMat& COpenCLEffectVideo::Bgr(cv::UMat& picture)
{
    if (picture.channels() == 4)
    {
        // A new picture replaces the header, so the buffer that source shares with converted is
        // left alone. The change is visible to the caller, whose picture has three channels from
        // here on.
        cv::UMat three;
        cv::cvtColor(picture, three, cv::COLOR_BGRA2BGR);
        picture = three;
    }
    return picture;
}

bool COpenCLEffectVideo::ConvertNV12(const uint8_t* dataY, const size_t& sizeY, const uint8_t* dataUV,
                                     const size_t& sizeUV, const int& widthIn, const int& heightIn, const int& lineSize,
                                     const int& widthOut, const int& heightOut, const int& colorRange,
                                     const int& colorSpace, const int& chromaLineSize)
{
    const uint8_t* chroma[1] = {dataUV};
    const size_t sizes[1] = {sizeUV};
    return RunConversion("IDR_OPENCL_FFMPEGNV12", dataY, sizeY, nullptr, chroma, sizes, 1, widthIn, heightIn, lineSize,
                         widthOut, heightOut, colorRange, colorSpace, chromaLineSize);
}

bool COpenCLEffectVideo::ConvertNV12ClMem(cv::UMat dataY, const uint8_t* dataUV, const size_t& sizeUV,
                                          const int& widthIn, const int& heightIn, const int& lineSize,
                                          const int& widthOut, const int& heightOut, const int& colorRange,
                                          const int& colorSpace, const int& chromaLineSize)
{
    if (dataY.empty())
        return false;
    // The kernel indexes the plane from the buffer's start, row after row.
    if (!dataY.isContinuous() || dataY.offset != 0)
        dataY = dataY.clone();
    const uint8_t* chroma[1] = {dataUV};
    const size_t sizes[1] = {sizeUV};
    const size_t sizeY = dataY.total() * dataY.elemSize();
    return RunConversion("IDR_OPENCL_FFMPEGNV12", nullptr, sizeY, &dataY, chroma, sizes, 1, widthIn, heightIn, lineSize,
                         widthOut, heightOut, colorRange, colorSpace, chromaLineSize);
}

bool COpenCLEffectVideo::ConvertYUV420(const uint8_t* dataY, const size_t& sizeY, const uint8_t* dataU,
                                       const size_t& sizeU, const uint8_t* dataV, const size_t& sizeV,
                                       const int& widthIn, const int& heightIn, const int& lineSize,
                                       const int& widthOut, const int& heightOut, const int& colorRange,
                                       const int& colorSpace, const int& chromaLineSize)
{
    const uint8_t* chroma[2] = {dataU, dataV};
    const size_t sizes[2] = {sizeU, sizeV};
    return RunConversion("IDR_OPENCL_FFMPEGYUV420", dataY, sizeY, nullptr, chroma, sizes, 2, widthIn, heightIn,
                         lineSize, widthOut, heightOut, colorRange, colorSpace, chromaLineSize);
}

void COpenCLEffectVideo::SetNV12Data(const cv::Mat& nv12, const int& lineSize, const int& width, const int& height)
{
    if (nv12.empty() || width <= 0 || height <= 0 || lineSize < width || nv12.rows < height)
        return;
    // A header on the luma rows, stepping by the matrix's own row length; lineSize just takes part
    // in the check above.
    const cv::Mat luma(height, width, CV_8UC1, const_cast<uint8_t*>(nv12.ptr()), nv12.step[0]);
    // Limited to the rows present. For a height of 5 in a matrix of 7 rows, 2 chroma rows are
    // taken instead of 3, and FitPlane repeats the last one.
    const int chromaRows = std::min((height + 1) / 2, nv12.rows - height);
    if (chromaRows <= 0)
        return;
    const int chromaWidth = (width + 1) / 2;
    // Two channels per element make one U,V pair, so the split below yields the separate planes.
    const cv::Mat pairs(chromaRows, chromaWidth, CV_8UC2, const_cast<uint8_t*>(nv12.ptr(height)), nv12.step[0]);
    cv::Mat planes[2];
    cv::split(pairs, planes);
    SetMatrix(BgrFromPlanes(luma, planes[0], planes[1], width, height));
}

void COpenCLEffectVideo::SetYUV420Data(const cv::Mat& y, const cv::Mat& u, const cv::Mat& v, const int& lineSize,
                                       const int& width, const int& height)
{
    if (y.empty() || u.empty() || v.empty() || width <= 0 || height <= 0 || y.cols < std::min(width, lineSize) ||
        y.rows < height)
        return;
    // Narrowed to the luma columns present when the line size is below the width.
    SetMatrix(BgrFromPlanes(y, u, v, std::min(width, y.cols), height));
}

void COpenCLEffectVideo::SetMatrix(const cv::Mat& picture)
{
    // Pictures set from outside are taken as blue first; a four-channel one loses its alpha, so
    // source has three channels after this.
    sourceIsRgba = false;
    if (picture.channels() == 4)
        cv::cvtColor(picture, source, cv::COLOR_BGRA2BGR);
    else
        picture.copyTo(source);
}

void COpenCLEffectVideo::SetUMat(const cv::UMat& picture)
{
    sourceIsRgba = false;
    if (picture.channels() == 4)
        cv::cvtColor(picture, source, cv::COLOR_BGRA2BGR);
    else
        picture.copyTo(source);
}

cv::Mat COpenCLEffectVideo::GetMatrix(const bool& fromSource)
{
    // Before a zoom has made output, source is returned whatever the caller asked for. An empty
    // picture gives an empty matrix.
    const cv::UMat& picture = (fromSource || !outputMade) ? source : output;
    cv::Mat out;
    if (picture.channels() == 4)
        picture.copyTo(out);
    else if (!picture.empty())
        cv::cvtColor(picture, out, cv::COLOR_BGR2BGRA);
    return out;
}

cv::UMat COpenCLEffectVideo::GetUMat(const bool& fromSource)
{
    const cv::UMat& picture = (fromSource || !outputMade) ? source : output;
    // A four-channel picture is handed over as it is: the next conversion
    // or view replaces it.
    if (picture.channels() == 4)
        return picture;
    cv::UMat out;
    if (!picture.empty())
        cv::cvtColor(picture, out, cv::COLOR_BGR2BGRA);
    return out;
}

// Reads source even after a zoom, and takes account of the channel order that ConvertToRGBA may
// have left.
void COpenCLEffectVideo::GetBGRMatrix(cv::Mat& out)
{
    if (source.channels() == 4)
        cv::cvtColor(source, out, sourceIsRgba ? cv::COLOR_RGBA2BGR : cv::COLOR_BGRA2BGR);
    else
        source.copyTo(out);
}

// Swaps red and blue and records the new order, so a second call brings back BGRA. A three-channel
// source is left as it is.
void COpenCLEffectVideo::ConvertToRGBA()
{
    if (!source.empty() && source.channels() == 4)
    {
        cv::UMat swapped;
        cv::cvtColor(source, swapped, sourceIsRgba ? cv::COLOR_RGBA2BGRA : cv::COLOR_BGRA2RGBA);
        source = swapped;
        sourceIsRgba = !sourceIsRgba;
    }
}

void COpenCLEffectVideo::SetAVFrameYUV420(uint8_t* planeY, uint8_t* planeU, uint8_t* planeV, const int& width,
                                          const int& height, const int& lineSizeY, const int& lineSizeU,
                                          const int& lineSizeV)
{
    cv::UMat& picture = Current();
    if (picture.empty() || planeY == nullptr || planeU == nullptr || planeV == nullptr || width <= 0 || height <= 0)
        return;
    const int chromaWidth = (width + 1) / 2;
    const int chromaHeight = (height + 1) / 2;
    // These headers lie on the caller's planes. The copies at the end write into that memory
    // because size and type match; with another size copyTo would allocate its own buffer and the
    // frame would stay unchanged. A line size of zero or less means rows without padding.
    cv::Mat outY(height, width, CV_8UC1, planeY, lineSizeY > 0 ? lineSizeY : width);
    cv::Mat outU(chromaHeight, chromaWidth, CV_8UC1, planeU, lineSizeU > 0 ? lineSizeU : chromaWidth);
    cv::Mat outV(chromaHeight, chromaWidth, CV_8UC1, planeV, lineSizeV > 0 ? lineSizeV : chromaWidth);

    cv::Mat bgr;
    picture.copyTo(bgr);
    if (bgr.cols != width || bgr.rows != height)
        cv::resize(bgr, bgr, cv::Size(width, height));
    // Chroma is computed from the padded picture, while the luma copy below leaves the added
    // column and row out.
    const cv::Mat even = PadToEven(bgr);
    cv::Mat i420;
    cv::cvtColor(even, i420, even.channels() == 4 ? cv::COLOR_BGRA2YUV_I420 : cv::COLOR_BGR2YUV_I420);
    i420(cv::Rect(0, 0, width, height)).copyTo(outY);
    const cv::Size evenChroma(even.cols / 2, even.rows / 2);
    const cv::Mat u(evenChroma, CV_8UC1, i420.ptr(even.rows));
    // V follows U directly. For a 1919 x 1079 picture the padded size is 1920 x 1080, U starts at
    // row 1080, and V starts 960 * 540 = 518400 bytes after it.
    const cv::Mat v(evenChroma, CV_8UC1, i420.ptr(even.rows) + evenChroma.area());
    u(cv::Rect(0, 0, chromaWidth, chromaHeight)).copyTo(outU);
    v(cv::Rect(0, 0, chromaWidth, chromaHeight)).copyTo(outV);
}

void COpenCLEffectVideo::InterpolationZoom(const int& widthOut, const int& heightOut, const wxRect& visible,
                                           const int& flipVertical, const int& flipHorizontal, const int& angle,
                                           const int& method, int zoomPercent)
{
    if (source.empty() || cv::ocl::Context::getDefault(false).ptr() == nullptr)
        return;
    const cv::Rect view(visible.x, visible.y, visible.width, visible.height);
    filter->Interpolation(output, widthOut, heightOut, view, method, source, flipHorizontal, flipVertical, angle,
                          zoomPercent);
    // From here on Current returns output, so later effects change the zoomed picture and leave
    // source alone.
    outputMade = true;
}

const uint8_t* COpenCLEffectVideo::ApplyHqdn3d(uint8_t* plane, const int& width, const int& height,
                                               const double& lumaSpatial, const double& chromaSpatial,
                                               const double& lumaTemporal)
{
    if (plane == nullptr || width <= 0 || height <= 0)
        return plane;
    // One denoiser is kept from call to call and given the current size and strengths instead of
    // being made again.
    if (denoiser == nullptr)
        denoiser = new CHqdn3d(width, height, lumaSpatial, chromaSpatial, lumaTemporal);
    else
        denoiser->UpdateParameter(width, height, lumaSpatial, chromaSpatial, lumaTemporal);
    // The result may lie in another buffer than the plane passed in, so callers compare the
    // pointers, as HQDn3D does. Rejected arguments give the plane back unchanged.
    return denoiser->ApplyDenoisePlane(plane, width, height);
}

void COpenCLEffectVideo::HQDn3D(const double& lumaSpatial, const double& chromaSpatial, const double& lumaTemporal)
{
    cv::UMat& picture = Bgr(Current());
    if (picture.empty())
        return;
    cv::Mat ycrcb;
    cv::cvtColor(picture, ycrcb, cv::COLOR_BGR2YCrCb);
    std::vector<cv::Mat> planes;
    cv::split(ycrcb, planes);
    // Denoising applies to luma; the two color planes are merged back as they were.
    cv::Mat& luma = planes[0];
    // The denoiser gets no line size and the copy below moves total() bytes at once, so the rows
    // must follow each other without gaps.
    if (!luma.isContinuous())
        luma = luma.clone();
    const uint8_t* denoised = ApplyHqdn3d(luma.ptr(), luma.cols, luma.rows, lumaSpatial, chromaSpatial, lumaTemporal);
    if (denoised != luma.ptr())
        std::memcpy(luma.ptr(), denoised, luma.total());
    cv::merge(planes, ycrcb);
    cv::cvtColor(ycrcb, picture, cv::COLOR_YCrCb2BGR);
}

void COpenCLEffectVideo::ApplyStabilization(CVideoEffectParameter* settings, CVideoStabilization* stabilizer)
{
    if (settings == nullptr || source.empty())
        return;
    // Done first so that the stabilizer and the contrast filter receive three channels, in source
    // itself.
    Bgr(source);
    if (settings->stabilize)
    {
        std::unique_ptr<CVideoStabilization> local;
        if (stabilizer == nullptr)
        {
            // Without a stabilizer from the caller this one lives for the present call, so no
            // frames carry over to the next; stabilizing a sequence needs one that the caller
            // keeps.
            local = std::make_unique<CVideoStabilization>(settings->stabilizeFrames);
            stabilizer = local.get();
        }
        stabilizer->SetWindowSize(settings->stabilizeFrames);
        // With nothing buffered there is no motion to compare, so the first frame is just stored
        // and passes through unchanged. Later frames are added before they are corrected.
        if (stabilizer->GetNbFrameBuffered() == 0)
            stabilizer->BufferFrameUMat(source);
        else
        {
            stabilizer->AddFrameUMat(source);
            cv::UMat corrected;
            stabilizer->CorrectFrameUMat(corrected, source);
            // An empty result leaves the frame uncorrected instead of losing the picture.
            if (!corrected.empty())
                corrected.copyTo(source);
        }
    }
    // Independent of stabilization, but run after it, so the contrast is measured on the corrected
    // frame.
    if (settings->autoContrast)
        filter->BrightnessAndContrastAuto(source, 1.0f);
}

void COpenCLEffectVideo::ApplyVideoEffect(CVideoEffectParameter* settings)
{
    if (settings == nullptr || Current().empty())
        return;
    // A reference to the current picture: each enabled filter works on the result of the one
    // before it, so the order of the tests below is part of the look. Grain comes after sharpening
    // and denoising, which would otherwise alter it.
    cv::UMat& picture = Bgr(Current());
    if (settings->enableColorBoost)
        filter->RgbFilter(static_cast<int>(settings->colorBoostRed), static_cast<int>(settings->colorBoostGreen),
                          static_cast<int>(settings->colorBoostBlue), picture);
    if (settings->enableTone)
        filter->BrightnessAndContrast(settings->brightness, settings->contrast, picture);
    if (settings->enableSharpen)
        filter->SharpenMasking(settings->sharpness, picture);
    if (settings->enableDenoise)
        filter->NlMeans(picture, settings->nlmeansStrength, settings->nlmeansColorStrength, settings->denoiseTemplate,
                        settings->denoiseSearchWindow);
    if (settings->enableSepia)
        filter->ColorEffect("Sepia", picture);
    if (settings->enableGrayScale)
        filter->ColorEffect("GrayLevel", picture);
    if (settings->enableFilmGrain)
        filter->Noise(picture);
}

void COpenCLEffectVideo::AutoContrast()
{
    filter->BrightnessAndContrastAuto(Bgr(Current()), 1.0f);
}

void COpenCLEffectVideo::DenoiseNLMeans(const double& strength)
{
    // The fraction of the strength is dropped, so 3.7 acts as 3. The constants are, in the order
    // ApplyVideoEffect passes them, the color strength, the template size and the search window.
    filter->NlMeans(Bgr(Current()), static_cast<int>(strength), 3, 7, 21);
}

void COpenCLEffectVideo::FlipVertical()
{
    // Passed on without going through Bgr, so a four-channel picture keeps its alpha.
    filter->Flip("FlipVertical", Current());
}

void COpenCLEffectVideo::Rotate(CVideoEffectParameter* settings)
{
    if (settings == nullptr || source.empty())
        return;
    int code = -1;
    // Angles that end in the same position share a code: 90 and -270 are both one clockwise
    // quarter turn. Other values, 0 included, leave the picture as it is.
    switch (settings->rotation)
    {
    case 90:
    case -270:
        code = cv::ROTATE_90_CLOCKWISE;
        break;
    case 270:
    case -90:
        code = cv::ROTATE_90_COUNTERCLOCKWISE;
        break;
    case 180:
    case -180:
        code = cv::ROTATE_180;
        break;
    default:
        return;
    }
    // Rotation goes to a new picture because a quarter turn swaps width and height: 1920 x 1080
    // becomes 1080 x 1920. The channel order is untouched, so sourceIsRgba stays valid.
    cv::UMat turned;
    cv::rotate(source, turned, code);
    source = turned;
}
}
