// Entry of the theme tests that ask the GUI toolkit (the system appearance).

#include <gtest/gtest.h>

#include <wx/app.h>

int main(int argc, char** argv)
{
	wxApp::SetInstance(new wxApp());
	if (!wxEntryStart(argc, argv))
		return 1;
	testing::InitGoogleTest(&argc, argv);
	const int result = RUN_ALL_TESTS();
	wxEntryCleanup();
	return result;
}
