#pragma once
// One 2D texture that receives pictures and video frames: RGBA8 storage,
// nearest filtering, clamped edges, rows uploaded from the top of the
// picture. A picture reaches it by a CPU upload of a cv::Mat, or from a
// cv::UMat through OpenCL-OpenGL sharing when that is on.
#include <cstdint>

#include <GL/gl.h>
#include <opencv2/core.hpp>

#include "libOpenGL/GLContextOwner.h"

class CTextureGLPriv;

class GLTexture
{
public:
    // No texture, size 0 x 0, sharing off, format GL_BGRA.
    GLTexture();
    // A texture of width x height with no data yet, in the current context.
    GLTexture(const int& width, const int& height, const bool& openclOpenGLInterop, GLenum format = GL_BGRA);
    ~GLTexture();
    GLTexture(const GLTexture&) = delete;
    GLTexture& operator=(const GLTexture&) = delete;

    static GLTexture* CreateTextureOutput(int width, int height, bool& openclOpenGLInterop, GLenum format = GL_BGRA);

    // A new texture of that size filled from width x height x 4 bytes in the
    // texture's format (none when data is null); true when OpenGL reports no
    // error.
    bool Create(const int& width, const int& height, const uint8_t* data);
    // Deletes the OpenGL texture with its own context current; a texture
    // whose context is gone went with it and is only forgotten.
    void Delete();
    void Enable();
    GLuint GetTextureID() const { return textureId; }
    int GetWidth() const { return width; }
    int GetHeight() const { return height; }
    GLenum GetFormat() const { return format; }
    // Whether uploads of a cv::UMat may still go through OpenCL.
    bool IsOpenCLOpenGLInterop() const { return openclOpenGLInterop; }

    // 8-bit pictures of 1 (grey), 3 (BGR) or 4 channels (as they are, in the
    // texture's format). Anything else, or an empty picture, uploads nothing
    // and answers false.
    bool SetData(const cv::Mat& bitmap);
    // A 4-channel 8-bit picture; false (nothing uploaded) for any other.
    bool SetTextureData(const cv::Mat& bitmap);
    // True only when the shared OpenCL path filled the texture; otherwise
    // the picture goes up through main memory (false as well for a picture
    // SetData refuses, which uploads nothing).
    bool SetDataUMat(const cv::UMat& bitmap);
    void SetFilterType(GLenum parameter, GLint value);
    // width x height x 4 bytes read back in the texture's format, freed by
    // the caller with delete[]; null without a texture.
    uint8_t* GetData();
    void GetDataInBuffer(uint8_t* buffer);

private:
    friend class CTextureGLPriv;
    // Generates and binds a texture with our parameters; false when none
    // could be made.
    bool MakeTexture();
    void Allocate(const uint8_t* data);

    GLuint textureId = 0;
    CTextureGLPriv* priv = nullptr;
    bool openclOpenGLInterop = false;
    int width = 0;
    int height = 0;
    GLenum format = GL_BGRA;
    Lumivex::OpenGL::CGLContextOwner owner;
};
