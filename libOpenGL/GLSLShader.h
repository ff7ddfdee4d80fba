#pragma once
// One GLSL program built from shader files named by resource keys, with
// setters for its uniforms and textures. The programs of the system are
// fragment programs used with the fixed-function vertex stage.
#include <map>
#include <string>

#include <GL/gl.h>
#include <wx/string.h>

#include "libOpenGL/GLContextOwner.h"

class GLSLShader
{
public:
    GLSLShader();
    // Deletes the program with its own context current.
    ~GLSLShader();
    GLSLShader(const GLSLShader&) = delete;
    GLSLShader& operator=(const GLSLShader&) = delete;

    // GL_VERTEX_SHADER or GL_COMPUTE_SHADER compile that stage; any other
    // type a fragment shader. True when the stage compiled and was attached.
    bool CreateProgram(const wxString& key, const GLenum& type);
    bool CompileFragmentShader(const wxString& key);
    bool CompileVertexShader(const wxString& key);
    bool CompileComputeShader(const wxString& key);
    // Print the information log of a failure.
    bool check_shader_compile_status(GLuint shader);
    bool CheckProgramLinkStatus(GLuint program);
    // Links (once) and uses the program; false when it does not link.
    bool EnableShader();
    bool DisableShader();

    // False when the program has no such uniform or OpenGL reports an error.
    // The program must be in use for the values to land.
    bool SetParamInt(const char* name, GLint value);
    bool SetParamFloat(const char* name, GLfloat value);
    bool SetParam1iv(const char* name, GLsizei count, const GLint* values);
    bool SetParam1fv(const char* name, GLsizei count, const GLfloat* values);
    bool SetParamMatrix4(const char* name, const GLfloat* matrix);
    // Binds the texture to the sampler's own texture unit.
    bool SetTexture(const char* name, GLuint textureId);
    bool DeleteShaderProgram();

    GLuint GetProgramId() const { return programId; }

private:
    bool CompileStage(const wxString& key, GLenum type, GLuint& shader);
    void CreateProgramId();
    GLint Location(const char* name) const;
    void DeleteObjects();

    GLuint programId = 0;
    GLuint fragmentShaderId = 0;
    GLuint vertexShaderId = 0;
    GLuint computeShaderId = 0;
    bool linked = false;
    // Texture unit of each sampler, numbered in order of first use, so that
    // texture names (which only grow) never pick a unit beyond the limit.
    std::map<std::string, GLint> samplerUnits;
    Lumivex::OpenGL::CGLContextOwner owner;
};
