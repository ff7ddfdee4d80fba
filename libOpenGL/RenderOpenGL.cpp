/*
 * Wraps the OpenGL context of one canvas and draws textured quads and text in window pixels.
 * SetViewportAndClear sets up the pixel projection that all positions rely on, so it comes before
 * drawing. A quad is then built from corner positions and matching texture coordinates and drawn
 * with the bound texture. The context owns its screen texture and its cached programs. A serial
 * registered in the constructor, with the native handle noted at each successful SetCurrent,
 * identifies the context to the objects made in it.
 */
#include "libOpenGL/RenderOpenGL.h"

#include <cstdio>
#include <mutex>

#include <GL/freeglut.h>
#include <GL/glu.h>
#include <GL/glx.h>

#include "libOpenGL/GLContextOwner.h"
#include "libOpenGL/GLSLShader.h"
#include "libOpenGL/GLTexture.h"
#include "platform/ondemand/OnDemand.h"

namespace Lumivex::OpenGL
{
namespace
{
// freeglut's font, opened with freeglut when text is first drawn (its
// functions are stubs that open it; its font is data, found by name).
void* GlutFont()
{
    // Looked up once per process; a failed lookup is remembered too.
    static void* const font = Lumivex::OnDemand::Symbol("libglut.so.3.12", "glutBitmapHelvetica12");
    return font;
}

// freeglut ends the process when its text is drawn before glutInit, and
// glutInit ends it when no display can be opened: initialise once, and only
// when an X display answers.
bool GlutReady()
{
    // The outcome of the first call holds for the whole process: without a display at that moment,
    // text stays off.
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] {
        Display* display = XOpenDisplay(nullptr);
        if (display == nullptr)
            return;
        XCloseDisplay(display);
        // A state of 0 means glutInit has not run yet; calling it a second time would be an error.
        if (glutGet(GLUT_INIT_STATE) == 0)
        {
            // glutInit may rewrite its arguments, so it gets a writable name and a null-terminated
            // list.
            int argc = 1;
            char name[] = "Lumivex";
            char* argv[] = {name, nullptr};
            glutInit(&argc, argv);
        }
        ready = GlutFont() != nullptr;
    });
    return ready;
}

// One quad from the four vertices and texture coordinates given.
void DrawQuad(const GLfloat vertices[8], const GLfloat coordinates[8])
{
    glPushMatrix();
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_VERTEX_ARRAY);
    // The arrays are read from client memory during glDrawArrays, so the callers' local arrays
    // need to live only until this function returns.
    glTexCoordPointer(2, GL_FLOAT, 0, coordinates);
    glVertexPointer(2, GL_FLOAT, 0, vertices);
    glDrawArrays(GL_QUADS, 0, 4);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glPopMatrix();
    glFlush();
}

// Corners run anticlockwise from the bottom left: x 10, y 20, width 100, height 50 give (10,20),
// (110,20), (110,70), (10,70). QuadCoordinates must keep the same order.
void QuadVertices(GLfloat vertices[8], int x, int y, int width, int height)
{
    const GLfloat left = static_cast<GLfloat>(x);
    const GLfloat bottom = static_cast<GLfloat>(y);
    const GLfloat right = left + static_cast<GLfloat>(width);
    const GLfloat top = bottom + static_cast<GLfloat>(height);
    const GLfloat v[8] = {left, bottom, right, bottom, right, top, left, top};
    for (int i = 0; i < 8; ++i)
        vertices[i] = v[i];
}

// Texture coordinates for the vertex order of QuadVertices.
void QuadCoordinates(GLfloat coordinates[8], bool flipHorizontal, bool flipVertical, bool inverted)
{
    const GLfloat s0 = flipHorizontal ? 1.0f : 0.0f;
    const GLfloat s1 = flipHorizontal ? 0.0f : 1.0f;
    // Flip and inversion each reverse the vertical direction once.
    const bool reversed = flipVertical != inverted;
    // The first uploaded row lies at t = 0. With inverted alone, the bottom corners get t = 1 and
    // the top corners t = 0, which puts that row at the top; with flipVertical as well the two
    // cancel out and it is at the bottom again.
    const GLfloat t0 = reversed ? 1.0f : 0.0f;
    const GLfloat t1 = reversed ? 0.0f : 1.0f;
    const GLfloat c[8] = {s0, t0, s1, t0, s1, t1, s0, t1};
    for (int i = 0; i < 8; ++i)
        coordinates[i] = c[i];
}
}

// Takes ownership of the program, which the destructor deletes.
COpenGLShader::COpenGLShader(const wxString& k, GLSLShader* p) : key(k), program(p)
{
}

COpenGLShader::~COpenGLShader()
{
    if (program != nullptr)
        program->DeleteShaderProgram();
    delete program;
}

// Registers the context without making it current; SetCurrent must succeed before any OpenGL call.
CRenderOpenGL::CRenderOpenGL(wxGLCanvas* onCanvas) : wxGLContext(onCanvas, nullptr), canvas(onCanvas)
{
    serial = RegisterRenderContext(this);
}

CRenderOpenGL::~CRenderOpenGL()
{
    // Each object makes this context current for its own deletion, so the
    // registry entry must outlive them.
    delete screenTexture;
    screenTexture = nullptr;
    for (COpenGLShader* entry : shaders)
        delete entry;
    shaders.clear();
    UnregisterRenderContext(serial);
}

bool CRenderOpenGL::SetCurrent(const wxGLCanvas& onCanvas) const
{
    const bool made = wxGLContext::SetCurrent(onCanvas);
    // The native handle can be read only while the context is current, so it is recorded here and
    // not in the constructor.
    if (made)
        SetRenderContextHandle(serial, glXGetCurrentContext());
    return made;
}

bool CRenderOpenGL::MakeCurrent()
{
    return canvas != nullptr && SetCurrent(*canvas);
}

void CRenderOpenGL::GetGLVersion(wxGLCanvas* onCanvas)
{
    if (versionRead)
        return;
    if (onCanvas != nullptr)
        SetCurrent(*onCanvas);
    const GLubyte* text = glGetString(GL_VERSION);
    versionText = text != nullptr ? wxString::FromUTF8(reinterpret_cast<const char*>(text)) : wxString();
    float number = 0.0f;
    // A text that does not begin with a number leaves the version number at 0.
    if (text != nullptr && sscanf(reinterpret_cast<const char*>(text), "%f", &number) == 1)
        versionNumber = number;
    // Set whatever the outcome, so later calls return at once with the values kept here.
    versionRead = true;
}

void CRenderOpenGL::SetViewport(int width, int height)
{
    viewportWidth = width;
    viewportHeight = height;
    // Keeps the aspect ratio below from dividing by zero; GetHeight() still answers 0.
    const int viewHeight = height == 0 ? 1 : height;
    glViewport(0, 0, width, viewHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45.0, static_cast<double>(width) / static_cast<double>(viewHeight), 0.1, 100.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void CRenderOpenGL::SetViewportAndClear(const int& width, const int& height, const CRgbaColor& background)
{
    // The viewport is touched only when the size changes. The perspective that SetViewport loads
    // is replaced further down by the pixel projection.
    if (width != viewportWidth || height != viewportHeight)
        SetViewport(width, height);
    viewportWidth = width;
    viewportHeight = height;

    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_TEXTURE_2D);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // One unit equals one pixel, with y growing upwards.
    gluOrtho2D(0, width, 0, height);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    // OpenGL expects 0 to 1, so a channel value of 51 becomes 0.2.
    const GLfloat red = background.GetFRed() / 255.0f;
    const GLfloat green = background.GetFGreen() / 255.0f;
    const GLfloat blue = background.GetFBlue() / 255.0f;
    glClearColor(red, green, blue, 1.0f);
    // The first clear still used the previous clear colour; this one paints the new background.
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(red, green, blue, 1.0f);
}

// Only the size is compared: a texture that fits is returned with the sharing setting it already
// has. A call with another size deletes the old texture, so callers should not hold on to the
// pointer.
GLTexture* CRenderOpenGL::GetDisplayTexture(const int& width, const int& height, const bool& openclOpenGLInterop)
{
    if (screenTexture != nullptr && screenTexture->GetWidth() == width && screenTexture->GetHeight() == height)
        return screenTexture;
    DeleteDisplayTexture();
    if (width <= 0 || height <= 0)
        return nullptr;
    screenTexture = new GLTexture(width, height, openclOpenGLInterop, GL_BGRA);
    return screenTexture;
}

void CRenderOpenGL::DeleteDisplayTexture()
{
    delete screenTexture;
    screenTexture = nullptr;
}

void CRenderOpenGL::RenderToScreen(const int& x, const int& y, const bool& inverted)
{
    if (screenTexture == nullptr)
        return;
    screenTexture->Enable();
    GLfloat vertices[8];
    GLfloat coordinates[8];
    QuadVertices(vertices, x, y, screenTexture->GetWidth(), screenTexture->GetHeight());
    QuadCoordinates(coordinates, false, false, inverted);
    DrawQuad(vertices, coordinates);
    glDisable(GL_TEXTURE_2D);
}

// The texture supplies only the size here; the pixels come from whichever texture is bound.
void CRenderOpenGL::ShowArrowTexture(GLTexture* texture, int x, int y, bool inverted)
{
    if (texture == nullptr)
        return;
    GLfloat vertices[8];
    GLfloat coordinates[8];
    QuadVertices(vertices, x, y, texture->GetWidth(), texture->GetHeight());
    QuadCoordinates(coordinates, false, false, inverted);
    DrawQuad(vertices, coordinates);
}

void CRenderOpenGL::ShowSecondBitmap(GLTexture* texture, const bool& flipHorizontal, const bool& flipVertical, int x,
                                     int y, bool inverted)
{
    if (texture == nullptr)
        return;
    ShowTextureWithSize(texture->GetWidth(), texture->GetHeight(), flipHorizontal, flipVertical, x, y, inverted);
}

// Width and height are those of the quad, and the whole texture is stretched over it.
void CRenderOpenGL::ShowTextureWithSize(const int& width, const int& height, const bool& flipHorizontal,
                                        const bool& flipVertical, int x, int y, bool inverted)
{
    GLfloat vertices[8];
    GLfloat coordinates[8];
    QuadVertices(vertices, x, y, width, height);
    QuadCoordinates(coordinates, flipHorizontal, flipVertical, inverted);
    DrawQuad(vertices, coordinates);
}

void CRenderOpenGL::Print(int x, int, const char* text)
{
    if (text == nullptr || !GlutReady())
        return;
    // In a viewport 600 high the baseline is at y = 590. OpenGL drops bitmaps whose raster
    // position is outside the view, so a negative x shows no text.
    glRasterPos2i(x, viewportHeight - 10);
    // Each character moves the raster position on by its own width, which places the next one. The
    // cast keeps bytes above 127 from turning negative.
    for (const char* c = text; *c != '\0'; ++c)
        glutBitmapCharacter(GlutFont(), static_cast<unsigned char>(*c));
}

GLSLShader* CRenderOpenGL::CreateShaderProgram(const wxString& key, GLenum type)
{
    auto* program = new GLSLShader();
    // The result is not passed on: a program that failed to build is returned all the same, and
    // EnableShader then answers false.
    program->CreateProgram(key, type);
    return program;
}

GLSLShader* CRenderOpenGL::FindShader(const wxString& key, GLenum type)
{
    for (COpenGLShader* entry : shaders)
    {
        // Only the key is compared, so a repeated key returns the first program even when another
        // type is asked for.
        if (entry->key == key)
            return entry->program;
    }
    GLSLShader* program = CreateShaderProgram(key, type);
    // The cache now owns the program and deletes it together with the context.
    shaders.push_back(new COpenGLShader(key, program));
    return program;
}
}
