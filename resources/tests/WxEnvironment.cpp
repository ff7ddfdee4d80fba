// wxWidgets' base library set up once for the whole test program, as the
// application object does in the programs (standard paths need it).
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>

namespace
{
    class CWxEnvironment : public ::testing::Environment
    {
    public:
        void SetUp() override { ASSERT_TRUE(wxInitialize()); }
        void TearDown() override { wxUninitialize(); }
    };

    ::testing::Environment* const environment = ::testing::AddGlobalTestEnvironment(new CWxEnvironment);
}
