#pragma once
// The OpenCL view of one GLTexture, for copies straight from a cv::UMat on
// the device into the texture (cl_khr_gl_sharing). The image object is made
// once per texture storage; OpenCL holds it only around each copy, so that
// OpenGL may draw the texture in between.
#ifndef CL_TARGET_OPENCL_VERSION
#define CL_TARGET_OPENCL_VERSION 120
#endif
#include <CL/cl.h>
#include <GL/gl.h>
#include <opencv2/core.hpp>

class GLTexture;

class CTextureGLPriv
{
public:
    // OpenCV's default OpenCL context (made when missing) and queue.
    CTextureGLPriv();
    ~CTextureGLPriv();
    CTextureGLPriv(const CTextureGLPriv&) = delete;
    CTextureGLPriv& operator=(const CTextureGLPriv&) = delete;

    // Makes the image from the OpenGL texture when none exists; 0 on
    // success, else the failing status (the ok flag is then cleared).
    cl_int CreateFromGLTexture(const GLuint& textureId);
    // Releases the image object.
    void Release();
    // Copies a 4-channel RGBA picture of the texture's size into it; false
    // (with the messages printed) when sharing does not work.
    bool convertToGLTexture2D(const cv::UMat& source, GLTexture* texture);
    bool IsOk() const { return ok; }
    bool HasImage() const { return image != nullptr; }

private:
    cl_mem image = nullptr;
    bool ok = true;
    cl_context context = nullptr;
    cl_command_queue queue = nullptr;
};
