#include "libOpenGL/TextureGLPriv.h"

#include <cstdio>
#include <vector>

#include <CL/cl_gl.h>
#include <opencv2/core/ocl.hpp>

#include "libOpenGL/GLTexture.h"

namespace
{
[[noreturn]] void RaiseOpenCLError(const char* message)
{
    cv::error(cv::Error::OpenCLApiCallError, message, "CTextureGLPriv::convertToGLTexture2D", __FILE__, __LINE__);
}

// Whether the context was made to share with an OpenGL context: only such a
// context may be asked for an image of a GL texture.
bool SharesWithOpenGL(cl_context context)
{
    if (context == nullptr)
        return false;
    size_t size = 0;
    if (clGetContextInfo(context, CL_CONTEXT_PROPERTIES, 0, nullptr, &size) != CL_SUCCESS || size == 0)
        return false;
    std::vector<cl_context_properties> properties(size / sizeof(cl_context_properties) + 1, 0);
    if (clGetContextInfo(context, CL_CONTEXT_PROPERTIES, size, properties.data(), nullptr) != CL_SUCCESS)
        return false;
    for (size_t i = 0; i + 1 < properties.size() && properties[i] != 0; i += 2)
    {
        if (properties[i] == CL_GL_CONTEXT_KHR && properties[i + 1] != 0)
            return true;
    }
    return false;
}
}

CTextureGLPriv::CTextureGLPriv()
{
    cv::ocl::Context& current = cv::ocl::Context::getDefault(true);
    context = static_cast<cl_context>(current.ptr());
    queue = static_cast<cl_command_queue>(cv::ocl::Queue::getDefault().ptr());
}

CTextureGLPriv::~CTextureGLPriv()
{
    Release();
}

cl_int CTextureGLPriv::CreateFromGLTexture(const GLuint& textureId)
{
    if (image != nullptr)
        return CL_SUCCESS;
    cl_int status = CL_INVALID_CONTEXT;
    // A context without OpenGL sharing cannot see the texture; asking would
    // hand a stranger's name to the driver.
    if (SharesWithOpenGL(context) && queue != nullptr && textureId != 0)
        image = clCreateFromGLTexture(context, CL_MEM_WRITE_ONLY, GL_TEXTURE_2D, 0, textureId, &status);
    if (status != CL_SUCCESS || image == nullptr)
    {
        image = nullptr;
        Release();
        ok = false;
        return status != CL_SUCCESS ? status : CL_INVALID_MEM_OBJECT;
    }
    ok = true;
    return CL_SUCCESS;
}

void CTextureGLPriv::Release()
{
    if (image == nullptr)
        return;
    if (clReleaseMemObject(image) != CL_SUCCESS)
        fprintf(stderr, "OpenCL: clReleaseMemObject failed\n");
    image = nullptr;
}

bool CTextureGLPriv::convertToGLTexture2D(const cv::UMat& source, GLTexture* texture)
{
    try
    {
        if (texture == nullptr || source.empty() || source.type() != CV_8UC4)
            RaiseOpenCLError("OpenCL: clEnqueueCopyBufferToImage failed");
        if (image == nullptr && CreateFromGLTexture(texture->GetTextureID()) != CL_SUCCESS)
            RaiseOpenCLError("OpenCL: clCreateFromGLTexture failed");

        // OpenGL must be done with the texture before OpenCL takes it, and
        // gets it back right after the copy.
        glFinish();
        cl_int status = clEnqueueAcquireGLObjects(queue, 1, &image, 0, nullptr, nullptr);
        if (status != CL_SUCCESS)
            RaiseOpenCLError("OpenCL: clEnqueueAcquireGLObjects failed");

        cl_mem buffer = static_cast<cl_mem>(source.handle(cv::ACCESS_READ));
        const size_t origin[3] = {0, 0, 0};
        const size_t region[3] = {static_cast<size_t>(source.cols), static_cast<size_t>(source.rows), 1};
        const cl_int copied = source.isContinuous() ? clEnqueueCopyBufferToImage(queue, buffer, image, source.offset,
                                                                                 origin, region, 0, nullptr, nullptr)
                                                    : CL_INVALID_VALUE;
        status = clEnqueueReleaseGLObjects(queue, 1, &image, 0, nullptr, nullptr);
        if (status != CL_SUCCESS)
            fprintf(stderr, "OpenCL: clEnqueueReleaseGLObjects failed\n");
        if (copied != CL_SUCCESS)
            RaiseOpenCLError("OpenCL: clEnqueueCopyBufferToImage failed");
        if (clFinish(queue) != CL_SUCCESS || status != CL_SUCCESS)
            RaiseOpenCLError("OpenCL: clFinish failed");
        return true;
    }
    catch (const cv::Exception& e)
    {
        fprintf(stderr, "OpenCL: the picture did not reach the OpenGL texture: %s\n", e.what());
        return false;
    }
}
