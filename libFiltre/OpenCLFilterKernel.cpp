// The kernel runner and the effects that run custom kernels from the program
// files of the resource database.
#include <cstdio>
#include <memory>

#include <opencv2/core/ocl.hpp>
#include <opencv2/imgproc.hpp>

#include "libFiltre/OpenCLFilter.h"
#include "libUtility/utility.h"
#include "resources/ResourceLibrary.h"

namespace Lumivex::OpenCL
{
namespace
{
// The handle is borrowed: it is valid only while the picture keeps its buffer, and nobody here
// releases it. The access flag matters, since OpenCV uses it to bring the device copy up to date
// for reading, or to mark the host copy as outdated for writing.
cl_mem BufferOf(const cv::UMat& picture, cv::AccessFlag access)
{
    return static_cast<cl_mem>(picture.handle(access));
}

// A blue-green-red-alpha copy laid out row after row from the buffer's
// start, as the kernels index it.
cv::UMat ToKernelInput(const cv::UMat& picture)
{
    cv::UMat bgra;
    cv::cvtColor(picture, bgra, cv::COLOR_BGR2BGRA);
    // A raw buffer handle carries neither the offset nor the row step of the UMat, and the kernels
    // are told only width and height. A clone is always packed.
    if (!bgra.isContinuous() || bgra.offset != 0)
        bgra = bgra.clone();
    return bgra;
}

// The record is allocated with new and belongs to the caller; here a RecordList ends up deleting
// it.
template <class Record>
Record* MakeRecord(const wxString& name)
{
    Record* record = new Record();
    record->SetLibelle(name);
    return record;
}

COpenCLParameter* MakeInt(const wxString& name, int value)
{
    auto* record = MakeRecord<COpenCLParameterInt>(name);
    record->SetValue(value);
    return record;
}

COpenCLParameter* MakeFloat(const wxString& name, float value)
{
    auto* record = MakeRecord<COpenCLParameterFloat>(name);
    record->SetValue(value);
    return record;
}

// The record holds only the handle, so the picture must outlive the kernel run. The keep flag
// stops ExecuteKernel from calling Release on a buffer that belongs to the UMat.
COpenCLParameter* MakePictureBuffer(const wxString& name, const cv::UMat& picture)
{
    auto* record = MakeRecord<COpenCLParameterClMem>(name);
    // The qualified name calls the base class's SetValue, whatever the derived record declares
    // under that name.
    record->COpenCLParameter::SetValue(BufferOf(picture, cv::ACCESS_READ));
    record->SetKeepAfterRun(true);
    return record;
}

// Owns the records of one run, whatever their kept flag, and deletes them
// once the run is over (or an exception leaves the operation).
struct RecordList
{
    // A list must not be copied while it holds records, since both copies would delete them.
    std::vector<COpenCLParameter*> records;
    ~RecordList()
    {
        for (COpenCLParameter* record : records)
            delete record;
    }
};
}

// Every way to fail ends in the same message and false: no OpenCL context, a null output, a size
// that is not positive, a program that does not build, an unknown kernel name or a run that is
// refused. The record objects are never deleted here; they stay with the caller.
bool COpenCLFilter::ExecuteKernel(const wxString& programKey, const wxString& kernelName,
                                  std::vector<COpenCLParameter*>& arguments, const int& width, const int& height,
                                  cl_mem* output)
{
    bool ran = false;
    const std::string text = ConvertToStdString(CResourceLibrary::GetOpenCLUcharProgram(programKey));
    cv::ocl::Context context = cv::ocl::Context::getDefault(false);
    if (context.ptr() != nullptr && output != nullptr && width > 0 && height > 0)
    {
        const cv::ocl::ProgramSource source(text);
        cv::String errorText;
        // OpenCV keeps built programs in the context, so later calls with the same source do not
        // compile again. After a failed build the program is empty, and so is the kernel made from
        // it.
        const cv::ocl::Program program = context.getProg(source, "", errorText);
        cv::ocl::Kernel kernel(ConvertToStdString(kernelName).c_str(), program);
        if (!kernel.empty())
        {
            auto handle = static_cast<cl_kernel>(kernel.ptr());
            clSetKernelArg(handle, 0, sizeof(cl_mem), output);
            // Arguments are bound by position, not by name: the first record becomes argument 1,
            // and the vector must follow the order of the kernel's parameters.
            int index = 1;
            for (COpenCLParameter* argument : arguments)
                argument->Add(handle, index++);
            size_t globalSize[2] = {static_cast<size_t>(width), static_cast<size_t>(height)};
            // One work item runs per output pixel, and the null local size leaves the grouping to
            // the driver. The final true waits for the end of the run; without it, records could
            // be released and host arrays destroyed while the device still reads them.
            ran = kernel.run(2, globalSize, nullptr, true);
        }
    }
    if (!ran)
    {
        fprintf(stderr, "OpenCL: the kernel did not run\n");
        return false;
    }
    for (COpenCLParameter* argument : arguments)
        if (!argument->GetKeepAfterRun())
            argument->Release();
    return true;
}

cv::UMat COpenCLFilter::ExecuteKernelUMat(const wxString& programKey, const wxString& kernelName,
                                          std::vector<COpenCLParameter*>& arguments, const int& width,
                                          const int& height)
{
    if (width <= 0 || height <= 0)
    {
        // Called with a null output just to report the failure in the usual way; no picture of an
        // invalid size is created.
        ExecuteKernel(programKey, kernelName, arguments, width, height, nullptr);
        return cv::UMat();
    }
    cv::UMat output(height, width, CV_8UC4);
    // The handle needs a variable of its own, because clSetKernelArg takes the address of the
    // cl_mem.
    cl_mem buffer = BufferOf(output, cv::ACCESS_WRITE);
    // The new buffer has undefined content until the kernel writes it, so it is dropped when the
    // kernel did not run.
    if (!ExecuteKernel(programKey, kernelName, arguments, width, height, &buffer))
        output.release();
    return output;
}

bool COpenCLFilter::ExecuteKernelUMat(cv::UMat& out, const wxString& programKey, const wxString& kernelName,
                                      std::vector<COpenCLParameter*>& arguments, const int& width, const int& height)
{
    // The former content of out is lost even on failure.
    out = ExecuteKernelUMat(programKey, kernelName, arguments, width, height);
    return !out.empty();
}

// Takes ownership of effectArguments on every path, so callers may create them in the call and
// forget them. The kernel sees the output as argument 0, input as 1, width as 2, height as 3 and
// the effect's own records from 4 on.
bool COpenCLFilter::RunPictureKernel(const wxString& programKey, const wxString& kernelName, cv::UMat& picture,
                                     std::vector<COpenCLParameter*> effectArguments)
{
    // Filled before the first return, so that an empty picture does not leak the effect's records.
    RecordList list;
    list.records = effectArguments;
    if (picture.empty())
        return false;
    const cv::UMat input = ToKernelInput(picture);
    // Two vectors serve two purposes: arguments holds the order the kernel expects, while the list
    // only decides what is deleted, so its order is free. Each new record joins the list as soon
    // as it is made.
    std::vector<COpenCLParameter*> arguments = {MakePictureBuffer("input", input)};
    // The picture's records go first: they are deleted with the others.
    list.records.insert(list.records.begin(), arguments.front());
    arguments.push_back(MakeInt("width", input.cols));
    list.records.push_back(arguments.back());
    arguments.push_back(MakeInt("height", input.rows));
    list.records.push_back(arguments.back());
    arguments.insert(arguments.end(), effectArguments.begin(), effectArguments.end());

    cv::UMat output(input.rows, input.cols, CV_8UC4);
    cl_mem buffer = BufferOf(output, cv::ACCESS_WRITE);
    const bool ran = ExecuteKernel(programKey, kernelName, arguments, input.cols, input.rows, &buffer);
    // A kernel that did not run wrote nothing defined: the picture stays.
    if (ran)
        cv::cvtColor(output, picture, cv::COLOR_BGRA2BGR);
    return ran;
}

bool COpenCLFilter::Soften(const wxString& programKey, const wxString& kernelName, cv::UMat& picture)
{
    return RunPictureKernel(programKey, kernelName, picture, {});
}

bool COpenCLFilter::Mosaic(cv::UMat& picture, const int& tileSize)
{
    return RunPictureKernel("IDR_OPENCL_MOSAIC", "Mosaic", picture,
                            {MakeFloat("fTileSize", static_cast<float>(tileSize))});
}

bool COpenCLFilter::LensDistortion(const float& strength, cv::UMat& picture)
{
    const double rows = picture.rows;
    const double columns = picture.cols;
    // The radius shrinks as the strength grows. A 400x300 picture has a diagonal of 500: strength
    // 50 gives 1000, strength 100 gives 500.
    const float radius = static_cast<float>(std::sqrt(rows * rows + columns * columns) * (100.0 / strength));
    return RunPictureKernel("IDR_OPENCL_DISTORTION", "Distortion", picture, {MakeFloat("correctionRadius", radius)});
}

bool COpenCLFilter::MotionBlur(const std::vector<double>& weights, const std::vector<std::pair<float, float>>& offsets,
                               const int& count, cv::UMat& picture)
{
    // The vectors may be longer than count; only the first count entries are used.
    if (count <= 0 || weights.size() < static_cast<size_t>(count) || offsets.size() < static_cast<size_t>(count))
        return false;
    // Host arrays live until the run is over: a CPU device reads them in place.
    std::vector<float> kernelMotion(weights.begin(), weights.begin() + count);
    // The offsets are flattened column first: (1, 2) and (3, 4) become 1, 2, 3, 4, hence the
    // length 2 * count below.
    std::vector<float> pairs;
    pairs.reserve(2 * static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
    {
        pairs.push_back(offsets[i].first);
        pairs.push_back(offsets[i].second);
    }
    // Holds the records while they are being filled, so that an early exit by exception still
    // deletes them. It must be emptied before the hand-over, or they would be deleted twice.
    RecordList made;
    cl_context context = static_cast<cl_context>(cv::ocl::Context::getDefault(false).ptr());
    if (context == nullptr)
        return false;
    auto* motion = MakeRecord<COpenCLParameterFloatArray>("kernelMotion");
    made.records.push_back(motion);
    motion->SetValue(context, kernelMotion.data(), count, hostPointerMode);
    auto* offsetRecord = MakeRecord<COpenCLParameterIntArray>("offsets");
    made.records.push_back(offsetRecord);
    offsetRecord->SetValue(context, pairs.data(), 2 * count, hostPointerMode);
    COpenCLParameter* size = MakeInt("kernelSize", count);
    // Handed over to the run, which deletes them.
    made.records.clear();
    return RunPictureKernel("IDR_OPENCL_MOTIONBLUR", "MotionBlur", picture, {motion, offsetRecord, size});
}

bool COpenCLFilter::Noise(cv::UMat& picture)
{
    return RunPictureKernel("IDR_OPENCL_NOISE", "Noise", picture, {});
}

bool COpenCLFilter::Posterize(const float& level, const float&, cv::UMat& picture)
{
    // The cast cuts the fraction off: a level of 4.9 reaches the kernel as 4.
    return RunPictureKernel("IDR_OPENCL_COLOR", "Posterisation", picture, {MakeInt("level", static_cast<int>(level))});
}

bool COpenCLFilter::Solarize(const int& threshold, cv::UMat& picture)
{
    return RunPictureKernel("IDR_OPENCL_COLOR", "Solarization", picture, {MakeInt("threshold", threshold)});
}

bool COpenCLFilter::Swirl(const float& radius, const float& angle, cv::UMat& picture)
{
    return RunPictureKernel("IDR_OPENCL_SWIRL", "Swirl", picture,
                            {MakeFloat("radius", radius), MakeFloat("angle", angle)});
}

// This kernel takes a second picture right after the first, which RunPictureKernel cannot arrange,
// so the steps are written out here with the blurred copy as argument 2.
bool COpenCLFilter::SharpenMasking(const float& sharpness, cv::UMat& picture)
{
    if (picture.empty())
        return false;
    RecordList list;
    const cv::UMat input = ToKernelInput(picture);
    cv::UMat blurred;
    // Size (0, 0) lets OpenCV derive the kernel from sigma 1.0, which makes it 7x7 for 8-bit
    // pictures.
    cv::GaussianBlur(picture, blurred, cv::Size(0, 0), 1.0, 1.0, cv::BORDER_REFLECT_101);
    const cv::UMat gaussian = ToKernelInput(blurred);
    list.records = {MakePictureBuffer("input", input), MakePictureBuffer("gaussian", gaussian),
                    MakeInt("width", input.cols), MakeInt("height", input.rows), MakeFloat("sharpness", sharpness)};
    cv::UMat output(input.rows, input.cols, CV_8UC4);
    cl_mem buffer = BufferOf(output, cv::ACCESS_WRITE);
    const bool ran =
        ExecuteKernel("IDR_OPENCL_SHARPENMASKING", "SharpenMasking", list.records, input.cols, input.rows, &buffer);
    if (ran)
        cv::cvtColor(output, picture, cv::COLOR_BGRA2BGR);
    return ran;
}

// Unlike the effects, this kernel reads three-channel pixels directly, so any other type is
// refused. The output buffer belongs to the caller and is neither created nor released here.
int COpenCLFilter::BitmapToOpenGLTexture(cl_mem output, cv::UMat& picture)
{
    if (picture.empty() || picture.type() != CV_8UC3)
        return -1;
    // Shares the pixels with the picture; a packed copy is made only when there are gaps between
    // rows or an offset, and the caller's picture stays as it is.
    cv::UMat input = picture;
    if (!input.isContinuous() || input.offset != 0)
        input = picture.clone();
    RecordList list;
    list.records = {MakePictureBuffer("input", input), MakeInt("width", input.cols), MakeInt("height", input.rows)};
    return ExecuteKernel("IDR_OPENCL_BITMAPCONVERSION", "BitmapToOpenGLTexture", list.records, input.cols, input.rows,
                         &output)
               ? 0
               : -1;
}
}
