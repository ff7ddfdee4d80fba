/*
 * Keeps one OpenGL texture and moves pixels into and out of it. A picture in main memory is
 * widened to four 8-bit channels, then overwrites the storage when its size matches or reallocates
 * it when it does not. A cv::UMat tries the shared OpenCL image first and falls back to that same
 * upload. Generating a texture also captures the context it belongs to, and deletion switches back
 * to that context; the other calls work on whichever context is current.
 */
#include "libOpenGL/GLTexture.h"

#include <cstdio>
#include <cstring>

#include <opencv2/imgproc.hpp>

#include "libOpenGL/TextureGLPriv.h"
#include "libUtility/Trace.h"

namespace
{
// The limit of 16 ends the loop even if glGetError never answers GL_NO_ERROR, as can happen
// without a current context.
void ClearGLError()
{
    // Several errors may be queued; each call returns one.
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i)
    {
    }
}

// ToFourChannels takes anything but 1 or 3 channels for four, so a 2-channel picture has to be
// refused here.
bool IsUploadable(const cv::Mat& bitmap)
{
    return !bitmap.empty() && bitmap.depth() == CV_8U && bitmap.dims == 2 &&
           (bitmap.channels() == 1 || bitmap.channels() == 3 || bitmap.channels() == 4);
}

// The picture as four continuous 8-bit channels in blue-green-red-alpha
// order (4 channels are kept as they are).
cv::Mat ToFourChannels(const cv::Mat& bitmap)
{
    cv::Mat out;
    switch (bitmap.channels())
    {
    case 1:
        cv::cvtColor(bitmap, out, cv::COLOR_GRAY2BGRA);
        break;
    case 3:
        cv::cvtColor(bitmap, out, cv::COLOR_BGR2BGRA);
        break;
    default:
        // The upload passes no row length, so padded rows would shear the picture; clone packs
        // them. A continuous picture is not copied and shares its pixels with the caller's matrix.
        out = bitmap.isContinuous() ? bitmap : bitmap.clone();
        break;
    }
    return out;
}
}

GLTexture::GLTexture() = default;

// Nothing reports a failure here: GetTextureID() is then still 0.
GLTexture::GLTexture(const int& w, const int& h, const bool& interop, GLenum fmt)
    : openclOpenGLInterop(interop), width(w), height(h), format(fmt)
{
    glEnable(GL_TEXTURE_2D);
    if (MakeTexture())
        Allocate(nullptr);
    ClearGLError();
}

GLTexture::~GLTexture()
{
    Delete();
    delete priv;
}

GLTexture* GLTexture::CreateTextureOutput(int w, int h, bool& interop, GLenum fmt)
{
    return new GLTexture(w, h, interop, fmt);
}

// The new texture stays bound on return. Allocate writes to whatever is bound, so no other bind
// may come between the two.
bool GLTexture::MakeTexture()
{
    glGenTextures(1, &textureId);
    if (textureId == 0)
        return false;
    owner.Capture();
    glBindTexture(GL_TEXTURE_2D, textureId);
    // The default minification filter expects mipmaps, and with only level 0 filled the texture
    // would count as incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    return true;
}

// The format names the byte order of the incoming pixels, not of the storage: with GL_BGRA, OpenGL
// swaps red and blue on the way into RGBA8. Null data reserves storage with undefined contents.
void GLTexture::Allocate(const uint8_t* data)
{
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, format, GL_UNSIGNED_BYTE, data);
}

bool GLTexture::Create(const int& w, const int& h, const uint8_t* data)
{
    width = w;
    height = h;
    Delete();
    // Older errors are dropped so that the result at the end speaks for this upload alone.
    ClearGLError();
    glEnable(GL_TEXTURE_2D);
    if (!MakeTexture())
        return false;
    Allocate(data);
    return glGetError() == GL_NO_ERROR;
}

void GLTexture::Delete()
{
    ClearGLError();
    if (textureId != 0)
    {
        LUMIVEX_TRACE("Delete Texture id : %d \n", textureId);
        // Texture names are valid only within their context, so deleting under another one could
        // hit an unrelated texture.
        Lumivex::OpenGL::CGLContextSwitch ownContext(owner);
        if (ownContext.IsReady())
        {
            // The image belongs to this texture's storage: it goes first.
            if (priv != nullptr)
                priv->Release();
            glDeleteTextures(1, &textureId);
            ClearGLError();
        }
        else if (priv != nullptr)
        {
            priv->Release();
        }
        textureId = 0;
    }
    else if (priv != nullptr)
    {
        priv->Release();
    }
    owner.Clear();
}

void GLTexture::Enable()
{
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, textureId);
}

bool GLTexture::SetData(const cv::Mat& bitmap)
{
    if (!IsUploadable(bitmap))
        return false;
    return SetTextureData(ToFourChannels(bitmap));
}

bool GLTexture::SetTextureData(const cv::Mat& bitmap)
{
    if (bitmap.empty() || bitmap.type() != CV_8UC4 || bitmap.dims != 2)
        return false;
    const cv::Mat pixels = bitmap.isContinuous() ? bitmap : bitmap.clone();
    if (textureId == 0 && !MakeTexture())
        return false;
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, textureId);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // With 640 x 480 storage, a 640 x 480 frame only replaces pixels, while an 800 x 600 frame
    // goes to the other branch and gets new storage.
    if (pixels.cols == width && pixels.rows == height)
    {
        // Same storage: only the pixels change.
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, format, GL_UNSIGNED_BYTE, pixels.data);
    }
    else
    {
        // New storage: an OpenCL image made from the old one is stale.
        if (priv != nullptr)
            priv->Release();
        width = pixels.cols;
        height = pixels.rows;
        Allocate(pixels.data);
    }
    return true;
}

bool GLTexture::SetDataUMat(const cv::UMat& bitmap)
{
    if (bitmap.empty() || bitmap.depth() != CV_8U || bitmap.dims != 2 ||
        (bitmap.channels() != 1 && bitmap.channels() != 3 && bitmap.channels() != 4))
        return false;

    if (priv == nullptr && openclOpenGLInterop)
        priv = new CTextureGLPriv();

    // Sharing needs an existing texture. The first picture therefore takes the main memory path
    // below, which creates one, and later pictures can be shared.
    if (priv != nullptr && priv->IsOk() && openclOpenGLInterop && textureId != 0)
    {
        // Red comes first here, as in the RGBA8 storage; the fallback keeps blue first and leaves
        // the swap to OpenGL.
        cv::UMat rgba;
        switch (bitmap.channels())
        {
        case 3:
            cv::cvtColor(bitmap, rgba, cv::COLOR_BGR2RGBA);
            break;
        case 1:
            cv::cvtColor(bitmap, rgba, cv::COLOR_GRAY2RGBA);
            break;
        default:
            cv::cvtColor(bitmap, rgba, cv::COLOR_BGRA2RGBA);
            break;
        }
        if (rgba.cols != width || rgba.rows != height)
        {
            // The copy fills the storage exactly: give it the picture's size.
            priv->Release();
            width = rgba.cols;
            height = rgba.rows;
            Enable();
            Allocate(nullptr);
        }
        if (priv->convertToGLTexture2D(rgba, this))
            return true;
        // One failed copy turns sharing off for this texture, so later pictures do not repeat the
        // attempt. The same picture then continues to the upload below.
        openclOpenGLInterop = false;
        priv->Release();
    }

    cv::Mat pixels;
    switch (bitmap.channels())
    {
    case 3:
        cv::cvtColor(bitmap, pixels, cv::COLOR_BGR2BGRA);
        break;
    case 1:
        cv::cvtColor(bitmap, pixels, cv::COLOR_GRAY2BGRA);
        break;
    default:
        bitmap.copyTo(pixels);
        break;
    }
    SetTextureData(pixels);
    return false;
}

// The filter belongs to the current texture object: Create makes a new one, which starts again
// with GL_NEAREST. The texture stays bound afterwards.
void GLTexture::SetFilterType(GLenum parameter, GLint value)
{
    glBindTexture(GL_TEXTURE_2D, textureId);
    glTexParameteri(GL_TEXTURE_2D, parameter, value);
}

uint8_t* GLTexture::GetData()
{
    if (textureId == 0 || width <= 0 || height <= 0)
        return nullptr;
    // The cast makes the whole product size_t; 30000 x 30000 x 4 is 3.6 billion bytes, more than
    // an int holds.
    uint8_t* buffer = new uint8_t[static_cast<size_t>(width) * height * 4];
    GetDataInBuffer(buffer);
    return buffer;
}

// The buffer must hold width x height x 4 bytes; its size cannot be checked here.
void GLTexture::GetDataInBuffer(uint8_t* buffer)
{
    if (textureId == 0 || buffer == nullptr)
        return;
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, textureId);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, format, GL_UNSIGNED_BYTE, buffer);
}
