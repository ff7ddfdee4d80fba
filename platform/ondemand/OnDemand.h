#pragma once
// Libraries opened when first used instead of at start. The build links a
// program against small stubs in place of such a library (one per function
// the library exports, cmake/OnDemandStubs.cmake); the first call of any of
// them opens the library with dlopen and binds that function, later calls go
// straight through. A program then starts without loading what its first
// window never uses (the video stack, OCR, scanning, most picture codecs).
#ifdef __cplusplus
extern "C" {
#endif

// What the generated stubs of one library hand to the binder.
struct LvOnDemandLibrary
{
    const char* soname;
    const char* const* names;
    void** slots;
    unsigned count;
    const char* name;  // the base name of its file ("tesseract" for libtesseract.so.5)
};

// Opens the library (once), finds the function `index` and stores it in its
// slot; its address. A library or function that cannot be found ends the
// program as the dynamic loader does when a library is missing at start: a
// line on standard error naming it, and the exit status 127.
void* lv_ondemand_bind(struct LvOnDemandLibrary* library, unsigned index);

#ifdef __cplusplus
}

#include <initializer_list>
#include <string>

namespace Lumivex::OnDemand
{
// Opens the library (by its soname) when it is not yet: true when it is
// there. Else false, with the loader's reason. A feature that cannot work
// without a library asks first, to refuse with a message instead of the
// program ending at its first call.
bool Available(const char* soname, std::string* reason = nullptr);
// The libraries a feature needs, by the base names of their files as the
// build links them ("tesseract" for libtesseract.so.5): empty when each of them opens (one the program links
// as usual is always there), else "<soname>: <reason>" of the first that
// does not (the loader's reason, which names it).
std::string MissingLibrary(std::initializer_list<const char*> names);
// True once the library (by its soname) is loaded, by a stub or otherwise.
bool IsLoaded(const char* soname);
// A symbol (function or data) of the library, opened now when it is not;
// null when either cannot be found.
void* Symbol(const char* soname, const char* name);
// Runs `prepare` once the library is open, before its first function is
// bound: at once when it is loaded already (linked as usual), else when a
// stub or Symbol opens it. For set-up a library needs before other calls
// (an error handler, global tables).
void WhenLoaded(const char* soname, void (*prepare)());
}
#endif
