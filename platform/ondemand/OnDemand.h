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
};

// Opens the library (once), finds the function `index` and stores it in its
// slot; its address. A library or function that cannot be found ends the
// program with a line on standard error, as the dynamic loader does when a
// library is missing at start.
void* lv_ondemand_bind(struct LvOnDemandLibrary* library, unsigned index);

#ifdef __cplusplus
}

namespace Lumivex::OnDemand
{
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
