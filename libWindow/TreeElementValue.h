#pragma once

// Typed values of parameter rows: what a slider can take and reports back.

#include <wx/string.h>

namespace Lumivex::Window
{
class CTreeElementValue
{
public:
    CTreeElementValue() = default;
    virtual ~CTreeElementValue() = default;

    virtual int GetType() const { return 0; }
    virtual wxString GetStringValue() const { return wxString(); }
};

class CTreeElementValueInt : public CTreeElementValue
{
public:
    explicit CTreeElementValueInt(int v = 0) : value(v) {}
    int GetType() const override { return 1; }
    wxString GetStringValue() const override;

    int value;
};

class CTreeElementValueFloat : public CTreeElementValue
{
public:
    explicit CTreeElementValueFloat(float v = 0.0f, int p = 2) : precision(p), value(v) {}
    int GetType() const override { return 2; }
    // "%f" text cut (not rounded) after precision decimals.
    wxString GetStringValue() const override;

    int precision;
    float value;
};

class CTreeElementValueBool : public CTreeElementValue
{
public:
    explicit CTreeElementValueBool(bool v = false) : value(v) {}
    int GetType() const override { return 3; }
    wxString GetStringValue() const override { return value ? "1" : "0"; }

    bool value;
};

// Whether candidate holds the same value as wanted, compared by wanted's
// type: integers and booleans by value, floats exactly. Values of another
// type, and plain values, never match.
bool TreeElementValueEquals(const CTreeElementValue* wanted, const CTreeElementValue* candidate);
}
