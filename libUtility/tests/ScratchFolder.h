#pragma once
// A fresh folder under /tmp for each test, removed with its contents after.
#include <gtest/gtest.h>

#include <unistd.h>

#include <wx/filename.h>
#include <wx/string.h>

class ScratchFolder : public testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/lumivex-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = wxString::FromUTF8(pattern);
    }
    void TearDown() override { wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE); }

    wxString folder;
};
