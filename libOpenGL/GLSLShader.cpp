/*
 * Builds a GLSL program from sources in the resource library, runs it and sets its uniforms. Each
 * compile call goes through CompileStage, which attaches the stage to a program created on first
 * need; EnableShader links it if necessary and puts it in use. The setters work only after that,
 * so the order is compile, enable, set, draw, disable. Compiling a stage again calls for a new
 * link, after which the uniforms must be set afresh. Deletion runs under the context recorded when
 * the program was created.
 */
#include "libOpenGL/GLSLShader.h"

#include <cstdio>
#include <string>
#include <vector>

#include <GL/glu.h>

#include "libUtility/Trace.h"
#include "resources/ResourceLibrary.h"

namespace
{
constexpr GLsizei kCompileLogSize = 2400;
constexpr GLsizei kLinkLogSize = 800;

void PrintProgramLog(GLuint program)
{
    // A longer log is cut to fit, and GL adds the terminating zero itself.
    char log[kLinkLogSize] = {};
    glGetProgramInfoLog(program, kLinkLogSize, nullptr, log);
    fprintf(stderr, "GLSL program: %s\n", log);
}
}

GLSLShader::GLSLShader() = default;

GLSLShader::~GLSLShader()
{
    DeleteObjects();
}

void GLSLShader::CreateProgramId()
{
    if (programId != 0)
        return;
    // The context current now becomes the owner that DeleteObjects goes back to, so it must be the
    // one the program will be used in.
    programId = glCreateProgram();
    owner.Capture();
}

// Compiles one stage and stores its id in shader. On failure the new object is deleted and nothing
// else changes: an earlier stage stays attached and a linked program stays usable.
bool GLSLShader::CompileStage(const wxString& key, GLenum type, GLuint& shader)
{
    CreateProgramId();
    const GLuint id = glCreateShader(type);
    if (id == 0)
        return false;
    const std::string text(CResourceLibrary::GetOpenGLShader(key).utf8_str());
    const bool fragment = type == GL_FRAGMENT_SHADER;
    if (fragment)
    {
        LUMIVEX_TRACE("Opengl shader : \n");
        LUMIVEX_TRACE("%s", text.c_str());
        LUMIVEX_TRACE("Opengl end shader : \n");
    }
    // Points into text, which only has to live until glShaderSource returns, as GL copies the
    // source.
    const GLchar* source = text.c_str();
    const GLint length = static_cast<GLint>(text.size() + 1);
    glShaderSource(id, 1, &source, fragment ? &length : nullptr);
    glCompileShader(id);
    if (!check_shader_compile_status(id))
    {
        if (fragment)
        {
            GLint logLength = 0;
            glGetShaderiv(id, GL_INFO_LOG_LENGTH, &logLength);
            // Sized by the driver, so the log comes out whole where the fixed buffer of
            // check_shader_compile_status may cut it. With no log one zero byte remains, which
            // prints as an empty string.
            std::vector<char> log(static_cast<size_t>(logLength > 0 ? logLength : 1), '\0');
            glGetShaderInfoLog(id, static_cast<GLsizei>(log.size()), nullptr, log.data());
            fprintf(stderr, "GLSL shader: %s\n", log.data());
        }
        glDeleteShader(id);
        return false;
    }
    // A stage compiled again replaces the one the program had.
    if (shader != 0)
    {
        // Deleting an attached shader merely marks it for deletion; detaching first lets GL free
        // it.
        glDetachShader(programId, shader);
        glDeleteShader(shader);
    }
    shader = id;
    glAttachShader(programId, id);
    // The program goes on running its old executable until it is linked again, which the next
    // EnableShader does.
    linked = false;
    return true;
}

bool GLSLShader::CreateProgram(const wxString& key, const GLenum& type)
{
    CreateProgramId();
    if (type == GL_VERTEX_SHADER)
        return CompileVertexShader(key);
    if (type == GL_COMPUTE_SHADER)
        return CompileComputeShader(key);
    // Any type other than vertex or compute ends up here and is compiled as a fragment shader.
    return CompileFragmentShader(key);
}

bool GLSLShader::CompileVertexShader(const wxString& key)
{
    return CompileStage(key, GL_VERTEX_SHADER, vertexShaderId);
}

bool GLSLShader::CompileComputeShader(const wxString& key)
{
    return CompileStage(key, GL_COMPUTE_SHADER, computeShaderId);
}

bool GLSLShader::CompileFragmentShader(const wxString& key)
{
    return CompileStage(key, GL_FRAGMENT_SHADER, fragmentShaderId);
}

bool GLSLShader::check_shader_compile_status(GLuint shader)
{
    GLint status = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status == GL_TRUE)
    {
        LUMIVEX_TRACE("check_shader_compile_status is OK \n");
        return true;
    }
    char log[kCompileLogSize] = {};
    glGetShaderInfoLog(shader, kCompileLogSize, nullptr, log);
    fprintf(stderr, "GLSL shader: %s\n", log);
    return false;
}

bool GLSLShader::CheckProgramLinkStatus(GLuint program)
{
    GLint status = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &status);
    if (status == GL_TRUE)
        return true;
    PrintProgramLog(program);
    return false;
}

// Puts the program in use, linking it first if a stage has changed since the last link. When it
// returns false, glUseProgram has not been called, so whatever program was in use before still is.
bool GLSLShader::EnableShader()
{
    // A program none of whose stages compiled would link (to nothing) on
    // some drivers; it has nothing to run.
    if (programId == 0 || (fragmentShaderId == 0 && vertexShaderId == 0 && computeShaderId == 0))
    {
        fprintf(stderr, "GLSL program: no compiled shader in the program\n");
        return false;
    }
    if (!linked)
    {
        glLinkProgram(programId);
        GLint status = GL_FALSE;
        glGetProgramiv(programId, GL_LINK_STATUS, &status);
        if (status != GL_TRUE)
        {
            PrintProgramLog(programId);
            return false;
        }
        // Set only on success: later calls skip the link, while after a failure the next call
        // tries again.
        linked = true;
    }
    glUseProgram(programId);
    return true;
}

bool GLSLShader::DisableShader()
{
    glUseProgram(0);
    // SetTexture may have left another unit active, and the unbinding would then hit that one
    // instead of unit 0.
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
    return true;
}

// Gives -1 before the link, after a stage was compiled again, and for a uniform the shader does
// not have or the compiler dropped as unused. The setters turn this into false without touching
// GL.
GLint GLSLShader::Location(const char* name) const
{
    if (programId == 0 || !linked || name == nullptr)
        return -1;
    return glGetUniformLocation(programId, name);
}

bool GLSLShader::SetParamInt(const char* name, GLint value)
{
    const GLint location = Location(name);
    if (location == -1)
        return false;
    // glUniform calls write to the program in use, not to programId, so EnableShader must have
    // come first.
    glUniform1i(location, value);
    return glGetError() == GL_NO_ERROR;
}

bool GLSLShader::SetParamFloat(const char* name, GLfloat value)
{
    const GLint location = Location(name);
    if (location == -1)
        return false;
    glUniform1f(location, value);
    return glGetError() == GL_NO_ERROR;
}

bool GLSLShader::SetParam1iv(const char* name, GLsizei count, const GLint* values)
{
    const GLint location = Location(name);
    if (location == -1 || values == nullptr)
        return false;
    // The count is in array elements, and values must hold at least that many.
    glUniform1iv(location, count, values);
    return glGetError() == GL_NO_ERROR;
}

bool GLSLShader::SetParam1fv(const char* name, GLsizei count, const GLfloat* values)
{
    const GLint location = Location(name);
    if (location == -1 || values == nullptr)
        return false;
    glUniform1fv(location, count, values);
    return glGetError() == GL_NO_ERROR;
}

bool GLSLShader::SetParamMatrix4(const char* name, const GLfloat* matrix)
{
    const GLint location = Location(name);
    if (location == -1 || matrix == nullptr)
        return false;
    // With GL_FALSE the 16 floats are read column by column.
    glUniformMatrix4fv(location, 1, GL_FALSE, matrix);
    return glGetError() == GL_NO_ERROR;
}

bool GLSLShader::SetTexture(const char* name, GLuint textureId)
{
    const GLint location = Location(name);
    if (location == -1)
        return false;
    // Each sampler name gets a texture unit at its first use and keeps it: the first name has unit
    // 0, the second unit 1. Binding a new texture under a known name thus replaces the old one
    // without disturbing the other samplers.
    auto found = samplerUnits.find(name);
    if (found == samplerUnits.end())
        found = samplerUnits.emplace(name, static_cast<GLint>(samplerUnits.size())).first;
    const GLint unit = found->second;
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, textureId);
    glUniform1i(location, unit);
    const GLenum error = glGetError();
    LUMIVEX_TRACE("SetTexture glError %s \n", reinterpret_cast<const char*>(gluErrorString(error)));
    return error == GL_NO_ERROR;
}

void GLSLShader::DeleteObjects()
{
    // Makes a second call harmless, such as the destructor after DeleteShaderProgram, and spares
    // an object that never compiled anything the context switch.
    if (programId == 0 && vertexShaderId == 0 && computeShaderId == 0 && fragmentShaderId == 0)
        return;
    Lumivex::OpenGL::CGLContextSwitch ownContext(owner);
    // If the owning context is gone or cannot be made current, no GL call is made: the ids could
    // name objects of another context. They are just forgotten below.
    if (ownContext.IsReady())
    {
        for (GLuint* shader : {&vertexShaderId, &computeShaderId, &fragmentShaderId})
        {
            if (*shader == 0)
                continue;
            if (programId != 0)
                glDetachShader(programId, *shader);
            glDeleteShader(*shader);
        }
        if (programId != 0)
            glDeleteProgram(programId);
    }
    // Back to the state of a new object: the next compile creates a program under the context
    // current then, and sampler units are handed out from 0 again.
    vertexShaderId = computeShaderId = fragmentShaderId = programId = 0;
    linked = false;
    samplerUnits.clear();
    owner.Clear();
}

bool GLSLShader::DeleteShaderProgram()
{
    DeleteObjects();
    return true;
}
