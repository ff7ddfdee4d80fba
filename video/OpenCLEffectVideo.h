#pragma once
// The OpenCL side of the video picture path: one picture held on the device
// and the steps a video frame goes through there (YUV conversion by our own
// kernels, hqdn3d on the luma, stabilisation, the per-frame effects, the
// zoomed view) with the result handed back as a picture or written into the
// planes of a YUV 4:2:0 frame. The player converts on its refresh thread and
// the converter on its worker: conversions bind the OpenCL context that the
// last constructor found current, so they work on any thread.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include <opencv2/core.hpp>
#include <opencv2/core/ocl.hpp>
#include <wx/gdicmn.h>

class CHqdn3d;
class CVideoEffectParameter;
class CVideoStabilization;

namespace Lumivex::OpenCL
{
class COpenCLFilter;

class COpenCLEffectVideo
{
public:
    COpenCLEffectVideo();
    COpenCLEffectVideo(const COpenCLEffectVideo&) = delete;
    COpenCLEffectVideo& operator=(const COpenCLEffectVideo&) = delete;
    virtual ~COpenCLEffectVideo();

    // True once a frame or picture has been loaded.
    virtual bool IsOk();

    // Writes the current picture as YUV 4:2:0 (BT.601, limited range, as
    // OpenCV's conversion gives it) into three planes of width x height; the
    // chroma planes are (width + 1) / 2 x (height + 1) / 2. Each plane's rows
    // are its line size apart (encoder frames are padded); a line size of 0
    // means tightly packed. Nothing is written while no picture is held.
    virtual void SetAVFrameYUV420(uint8_t* planeY, uint8_t* planeU, uint8_t* planeV, const int& width,
                                  const int& height, const int& lineSizeY = 0, const int& lineSizeU = 0,
                                  const int& lineSizeV = 0);

    // The displayed view: the visible part of the source, flipped, turned by
    // angle and resized to widthOut x heightOut. Needs an OpenCL context and
    // a loaded source; otherwise nothing changes.
    virtual void InterpolationZoom(const int& widthOut, const int& heightOut, const wxRect& visible,
                                   const int& flipVertical, const int& flipHorizontal, const int& angle,
                                   const int& method, int zoomPercent);

    // Kernel conversions into the source. The luma rows are lineSize bytes
    // apart, widthIn is the same line size, and the output is widthOut x
    // heightOut pixels taken one to one from the frame (bytes past widthOut
    // in a row are dropped). Chroma planes hold (heightIn + 1) / 2 rows:
    // NV12 rows are the luma line size (rounded up to even) apart, 4:2:0
    // rows half of it (rounded up); shorter or differently laid-out chroma
    // planes are repacked before the run, never read past their size. The
    // caller's chroma rows are chromaLineSize apart when it is given (> 0);
    // else the layout is read from the byte count, which should then be the
    // chroma line size times (heightIn + 1) / 2 or heightIn / 2 rows.
    // colorRange: 1 limited ("Limited"), 0 full. colorSpace: 1 BT.601,
    // 2 BT.709, 3 BT.2020, 0 anything else (taken as BT.601).
    // False when the planes are too small for the frame or the kernel did not
    // run; the source then keeps its previous picture. A plane buffer that
    // cannot be made throws Error ("Failed to create Input Buffer!").
    bool ConvertNV12(const uint8_t* dataY, const size_t& sizeY, const uint8_t* dataUV, const size_t& sizeUV,
                     const int& widthIn, const int& heightIn, const int& lineSize, const int& widthOut,
                     const int& heightOut, const int& colorRange, const int& colorSpace, const int& chromaLineSize = 0);
    // The same with the luma plane already on the device (read in place).
    bool ConvertNV12ClMem(cv::UMat dataY, const uint8_t* dataUV, const size_t& sizeUV, const int& widthIn,
                          const int& heightIn, const int& lineSize, const int& widthOut, const int& heightOut,
                          const int& colorRange, const int& colorSpace, const int& chromaLineSize = 0);
    bool ConvertYUV420(const uint8_t* dataY, const size_t& sizeY, const uint8_t* dataU, const size_t& sizeU,
                       const uint8_t* dataV, const size_t& sizeV, const int& widthIn, const int& heightIn,
                       const int& lineSize, const int& widthOut, const int& heightOut, const int& colorRange,
                       const int& colorSpace, const int& chromaLineSize = 0);

    // Host conversions with OpenCV (BT.601, limited range). nv12 holds
    // height x 3 / 2 rows of lineSize bytes: the luma, then the interleaved
    // chroma. The source becomes the width x height part.
    void SetNV12Data(const cv::Mat& nv12, const int& lineSize, const int& width, const int& height);
    // y: height rows of lineSize bytes; u and v: the chroma planes of any
    // layout OpenCV can resize.
    void SetYUV420Data(const cv::Mat& y, const cv::Mat& u, const cv::Mat& v, const int& lineSize, const int& width,
                       const int& height);
    // The picture becomes the source (four channels are made three).
    void SetMatrix(const cv::Mat& picture);
    void SetUMat(const cv::UMat& picture);

    // Blue-green-red-alpha copies of the source (fromSource, or no view made
    // yet) or of the view.
    cv::Mat GetMatrix(const bool& fromSource = false);
    cv::UMat GetUMat(const bool& fromSource = false);
    void GetBGRMatrix(cv::Mat& out);
    void ConvertToRGBA();

    // Denoises one plane with the object's hqdn3d denoiser (made on first
    // use); the result belongs to the denoiser and lives until its next call.
    const uint8_t* ApplyHqdn3d(uint8_t* plane, const int& width, const int& height, const double& lumaSpatial,
                               const double& chromaSpatial, const double& lumaTemporal);
    // hqdn3d on the luma of the current picture.
    void HQDn3D(const double& lumaSpatial, const double& chromaSpatial, const double& lumaTemporal);

    // Stabilisation and automatic contrast of the source, by the settings'
    // switches. Without a stabiliser one is made for this call.
    void ApplyStabilization(CVideoEffectParameter* settings, CVideoStabilization* stabilizer);
    // Colour boost, tone, sharpen, NL-means, sepia, grey and film grain of
    // the current picture, each by its switch.
    void ApplyVideoEffect(CVideoEffectParameter* settings);
    void AutoContrast();
    void DenoiseNLMeans(const double& strength);
    void FlipVertical();
    // Turns the source by the settings' rotation: 90 (or -270) a quarter
    // turn clockwise, 270 (or -90) counter-clockwise, 180 a half turn.
    void Rotate(CVideoEffectParameter* settings);

    // Flags added to the read-only flag of frame-plane buffers: a GPU gets a
    // copy, a CPU device reads host memory in place.
    uint64_t GetBufferFlags() const { return bufferFlags; }

private:
    cv::UMat& Current();
    // The picture with three channels, made so in place when it has four.
    static cv::UMat& Bgr(cv::UMat& picture);
    // The conversion kernel of a program, built once per object.
    cv::ocl::Kernel& ConversionKernel(const char* programKey);
    // Bytes into a device buffer that is kept from call to call.
    static void Upload(cv::UMat& buffer, const uint8_t* data, size_t size);
    // Runs kernel "Convert" of the program; the BGR result replaces the
    // source only when the kernel ran.
    bool RunConversion(const char* programKey, const uint8_t* dataY, const size_t& sizeY, const cv::UMat* deviceY,
                       const uint8_t* const* chroma, const size_t* chromaSizes, int chromaPlanes, int widthIn,
                       int heightIn, int lineSize, int widthOut, int heightOut, int colorRange, int colorSpace,
                       int chromaLine);

    COpenCLFilter* filter = nullptr;
    cv::UMat source;
    cv::UMat output;
    // Kept across frames: the plane buffers (Y, then U and V or UV), the
    // picture the conversion kernel writes, and the kernels.
    cv::UMat planes[3];
    cv::UMat converted;
    std::map<std::string, cv::ocl::Kernel> kernels;
    // ConvertToRGBA swapped a four-channel source to red-green-blue order.
    bool sourceIsRgba = false;
    uint64_t bufferFlags = 0;
    CHqdn3d* denoiser = nullptr;
    bool outputMade = false;
};
}
