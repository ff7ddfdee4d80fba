/*
 * Binds typed values and memory handles to OpenCL kernels by position and manages the lifetime of
 * the buffers behind them. A parameter is first given a number, an existing handle or a new
 * buffer, and Add then passes it to the kernel. The array kinds share AddBuffer and MakeBuffer,
 * while noRelease decides whether a replaced or destroyed handle is also released.
 */
#include "libFiltre/OpenCLParameter.h"

#include "libUtility/utility.h"

namespace Lumivex::OpenCL
{
COpenCLParameter::~COpenCLParameter()
{
    // Not through the virtual call: the derived part is already gone, and
    // one Release serves every kind.
    if (!noRelease)
        COpenCLParameter::Release();
}

void COpenCLParameter::Add(cl_kernel, int)
{
}

void COpenCLParameter::Release()
{
    if (buffer == nullptr)
        return;
    CheckOpenCLError(clReleaseMemObject(buffer));
    buffer = nullptr;
}

cl_mem COpenCLParameter::GetValue()
{
    return buffer;
}

void COpenCLParameter::AddBuffer(cl_kernel kernel, int index)
{
    CheckOpenCLError(clSetKernelArg(kernel, static_cast<cl_uint>(index), sizeof(cl_mem), &buffer));
}

void COpenCLParameter::MakeBuffer(cl_context context, const void* hostData, size_t size, cl_mem_flags flags)
{
    cl_int status = CL_SUCCESS;
    buffer = clCreateBuffer(context, memoryFlags | flags, size, const_cast<void*>(hostData), &status);
    CheckOpenCLError(status);
    if (buffer == nullptr)
        throw Error("Failed to create Input Buffer!");
}

void COpenCLParameterInt::Add(cl_kernel kernel, int index)
{
    CheckOpenCLError(clSetKernelArg(kernel, static_cast<cl_uint>(index), sizeof(cl_int), &value));
}

void COpenCLParameterFloat::Add(cl_kernel kernel, int index)
{
    CheckOpenCLError(clSetKernelArg(kernel, static_cast<cl_uint>(index), sizeof(cl_float), &value));
}

void COpenCLParameterByteArray::Add(cl_kernel kernel, int index)
{
    AddBuffer(kernel, index);
}

void COpenCLParameter::SetValue(cl_mem handle)
{
    // Setting the handle already held must not release it, or the object would keep a handle whose
    // reference it has just given up.
    if (!noRelease && handle != buffer)
        Release();
    buffer = handle;
}

void COpenCLParameter::CreateBuffer(cl_context context, const void* hostData, int size, cl_mem_flags flags)
{
    Release();
    // A size of zero or less goes on as 0, which OpenCL refuses: the call ends in an error, with
    // the old buffer already released.
    MakeBuffer(context, hostData, size > 0 ? static_cast<size_t>(size) : 0, flags);
}

void COpenCLParameterIntArray::Add(cl_kernel kernel, int index)
{
    AddBuffer(kernel, index);
}

void COpenCLParameterIntArray::SetValue(cl_context context, const void* hostData, int count, cl_mem_flags flags)
{
    // Four bytes per value, so a count of 256 asks for 1024 bytes. Widening before the
    // multiplication keeps a large count from overflowing int.
    MakeBuffer(context, hostData, count > 0 ? static_cast<size_t>(count) * 4 : 0, flags);
}

void COpenCLParameterFloatArray::Add(cl_kernel kernel, int index)
{
    AddBuffer(kernel, index);
}

void COpenCLParameterFloatArray::SetValue(cl_context context, const float* hostData, int count, cl_mem_flags flags)
{
    MakeBuffer(context, hostData, count > 0 ? static_cast<size_t>(count) * 4 : 0, flags);
}

void COpenCLParameterClMem::Add(cl_kernel kernel, int index)
{
    AddBuffer(kernel, index);
}
}
