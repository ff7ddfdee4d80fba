#pragma once
// Kernel arguments of the custom OpenCL effects: one small object per
// argument, bound to the kernel by position. Buffer kinds own their OpenCL
// buffer; the ClMem kind borrows the buffer of a cv::UMat.
#ifndef CL_TARGET_OPENCL_VERSION
#define CL_TARGET_OPENCL_VERSION 120
#endif
#include <CL/cl.h>

#include <wx/string.h>

namespace Lumivex::OpenCL
{
class COpenCLParameter
{
public:
    COpenCLParameter() = default;
    COpenCLParameter(const COpenCLParameter&) = delete;
    COpenCLParameter& operator=(const COpenCLParameter&) = delete;
    virtual ~COpenCLParameter();
    // Binds the argument as argument number index of the kernel.
    virtual void Add(cl_kernel kernel, int index);
    // Frees a held buffer and clears the handle; nothing when none is held.
    virtual void Release();
    virtual cl_mem GetValue();

    void SetLibelle(const wxString& name) { libelle = name; }
    wxString GetLibelle() const { return libelle; }
    // Holds the handle instead of the previous one. A borrowed handle is
    // never released; an owned one is released when it is replaced.
    void SetValue(cl_mem handle);
    // Releases the previous buffer, then makes one of size bytes from the
    // host data; throws Error ("Failed to create Input Buffer!") when none
    // was made.
    void CreateBuffer(cl_context context, const void* hostData, int size, cl_mem_flags flags);
    void SetKeepAfterRun(bool value) { keepAfterRun = value; }
    bool GetKeepAfterRun() const { return keepAfterRun; }
    bool GetNoRelease() const { return noRelease; }
    int GetKind() const { return kind; }
    cl_mem_flags GetMemoryFlags() const { return memoryFlags; }

protected:
    // Binds the 8 bytes of the handle.
    void AddBuffer(cl_kernel kernel, int index);
    // Makes a buffer of size bytes from the host data; throws Error
    // ("Failed to create Input Buffer!") when none was made.
    void MakeBuffer(cl_context context, const void* hostData, size_t size, cl_mem_flags flags);

    cl_mem buffer = nullptr;
    int kind = 0;
    bool keepAfterRun = false;
    bool noRelease = false;
    wxString libelle;
    cl_mem_flags memoryFlags = CL_MEM_READ_ONLY;
};

class COpenCLParameterInt : public COpenCLParameter
{
public:
    COpenCLParameterInt() { kind = 1; }
    void Add(cl_kernel kernel, int index) override;
    void SetValue(int v) { value = v; }
    int GetIntValue() const { return value; }

private:
    cl_int value = 0;
};

class COpenCLParameterFloat : public COpenCLParameter
{
public:
    COpenCLParameterFloat() { kind = 3; }
    void Add(cl_kernel kernel, int index) override;
    void SetValue(float v) { value = v; }
    float GetFloatValue() const { return value; }

private:
    cl_float value = 0.0f;
};

class COpenCLParameterByteArray : public COpenCLParameter
{
public:
    COpenCLParameterByteArray() { kind = 4; }
    void Add(cl_kernel kernel, int index) override;
};

class COpenCLParameterIntArray : public COpenCLParameter
{
public:
    COpenCLParameterIntArray() { kind = 5; }
    void Add(cl_kernel kernel, int index) override;
    // A buffer of count 32-bit values; meant for a new object (an earlier
    // buffer is not released).
    void SetValue(cl_context context, const void* hostData, int count, cl_mem_flags flags);
};

class COpenCLParameterFloatArray : public COpenCLParameter
{
public:
    COpenCLParameterFloatArray() { kind = 6; }
    void Add(cl_kernel kernel, int index) override;
    void SetValue(cl_context context, const float* hostData, int count, cl_mem_flags flags);
};

class COpenCLParameterClMem : public COpenCLParameter
{
public:
    COpenCLParameterClMem()
    {
        kind = 8;
        noRelease = true;
    }
    void Add(cl_kernel kernel, int index) override;
};
}
