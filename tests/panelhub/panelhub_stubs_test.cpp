// The stub library an extension links, against a real Tcl interpreter: its
// calls before Panelhub_InitStubs, the packages it refuses, and how its
// calls reach the table of the package it took.
// GoogleTest first: Tk's X11 headers define None as a macro.
#include <gtest/gtest.h>

#include "shared_internal.h"

#include <string>
#include <vector>

namespace {

using Calls = std::vector<std::string>;
// The table's entries are lambdas that capture nothing, so the log they share has to live at
// namespace scope.
Calls calls;

// A package's table whose entries log their calls.
PanelhubStubs RecordingTable()
{
    PanelhubStubs table{};
    // The magic number marks the table as one the stub library accepts; a test below changes it to
    // get a refusal.
    table.magic = panelhubStubsMagic;
    table.bridgeInit = [](Tcl_Interp*) {
        calls.push_back("bridgeInit");
        return TCL_OK;
    };
    table.createFunc = [](Togl_Callback*) { calls.push_back("createFunc"); };
    table.loadBitmapFontLists = [](const Togl*, const char* name) {
        calls.push_back(std::string("loadBitmapFontLists ") + name);
        // A value the test can recognize when it comes back through the stub library.
        return GLuint(7);
    };
    table.registerWidgetFunc = [](const char* name, CreateWidget) {
        calls.push_back(std::string("registerWidgetFunc ") + name);
        return true;
    };
    table.registerCmdString = [](const char* name) {
        calls.push_back(std::string("registerCmdString ") + name);
        return true;
    };
    table.initTogl = [] { calls.push_back("initTogl"); };
    return table;
}

// Packages belong to an interpreter, so a fresh one for each test keeps a table provided in one
// test out of the next.
class StubLibrary : public ::testing::Test {
protected:
    void SetUp() override
    {
        calls.clear();
        interp = Tcl_CreateInterp();
    }
    void TearDown() override { Tcl_DeleteInterp(interp); }
    std::string Result() { return Tcl_GetStringResult(interp); }

    Tcl_Interp* interp = nullptr;
};

// gtest runs tests in the order of their definition by default, so this one comes before the test
// whose Panelhub_InitStubs call succeeds.
TEST_F(StubLibrary, BeforeInitStubsEachCallSaysSoAndDoesNothing)
{
    testing::internal::CaptureStderr();
    EXPECT_FALSE(PanelHub::RegisterWidgetFunc("Viewer", nullptr));
    EXPECT_EQ(Togl_BridgeInit(interp), TCL_ERROR);
    EXPECT_EQ(Togl_LoadBitmapFontLists(nullptr, "fixed"), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Error in panelhub: PanelHub::RegisterWidgetFunc(); # Panelhub_InitStubs(interp, "
              "PANELHUB_VERSION, 0) has not been called!\n"
              "Error in panelhub: Togl_BridgeInit(); # Panelhub_InitStubs(interp, "
              "PANELHUB_VERSION, 0) has not been called!\n"
              "Error in panelhub: Togl_LoadBitmapFontLists(); # Panelhub_InitStubs(interp, "
              "PANELHUB_VERSION, 0) has not been called!\n");
    // Togl_BridgeInit is the one call here that was given the interpreter, and it leaves its error
    // there too.
    EXPECT_EQ(Result(), "panelhub: Panelhub_InitStubs was not called");
}

TEST_F(StubLibrary, InitStubsRefusesAMissingPackageAndAForeignTable)
{
    // Without a package unknown handler Tcl does not search its library path, so a panelhub
    // installed on the machine cannot be found.
    Tcl_Eval(interp, "proc ::unknown args {}; package unknown {}");
    EXPECT_EQ(Panelhub_InitStubs(interp, PANELHUB_VERSION, 0), nullptr);
    EXPECT_EQ(Result(), "can't find package panelhub " PANELHUB_VERSION);

    // Static because the interpreter stores the pointer and not the table, and it lives until
    // TearDown, after the test body's locals are gone.
    static PanelhubStubs foreign = RecordingTable();
    foreign.magic = panelhubStubsMagic + 1;
    Tcl_PkgProvideEx(interp, "panelhub", "0.9", &foreign);
    EXPECT_EQ(Panelhub_InitStubs(interp, PANELHUB_VERSION, 0), nullptr);
    EXPECT_EQ(Result(), "panelhub 0.9 has no entry points this extension was built for");

    // A second interpreter is needed because Tcl refuses to provide another version of a package
    // that is already provided. This one has no table at all.
    Tcl_Interp* other = Tcl_CreateInterp();
    Tcl_PkgProvideEx(other, "panelhub", "0.1", nullptr);
    EXPECT_EQ(Panelhub_InitStubs(other, PANELHUB_VERSION, 0), nullptr);
    EXPECT_STREQ(Tcl_GetStringResult(other),
                 "panelhub 0.1 has no entry points this extension was built for");
    Tcl_DeleteInterp(other);
    EXPECT_TRUE(calls.empty());
}

TEST_F(StubLibrary, CallsReachTheTableOfThePackageTaken)
{
    static PanelhubStubs table = RecordingTable();
    Tcl_PkgProvideEx(interp, "panelhub", "0.3", &table);
    // The result is the version of the package found, not the one asked for.
    EXPECT_STREQ(Panelhub_InitStubs(interp, PANELHUB_VERSION, 0), "0.3");
    EXPECT_TRUE(PanelHub::RegisterWidgetFunc("Viewer", nullptr));
    // The null pointer ends the list, so "never" is not read. The cast matters: a variadic call
    // needs a real pointer there.
    EXPECT_TRUE(PanelHub::RegisterCmdStrings("zoom", "spin", (char*)nullptr, "never"));
    EXPECT_FALSE(PanelHub::RegisterCmdStrings(nullptr, "later", (char*)nullptr));
    Togl_CreateFunc(nullptr);
    EXPECT_EQ(Togl_LoadBitmapFontLists(nullptr, "8x13"), 7u);
    EXPECT_EQ(PanelHub::InitTogl(interp), TCL_OK);
    // The log shows nothing for the call that began with null, and that InitTogl with an
    // interpreter bridges it before installing the callbacks.
    EXPECT_EQ(calls, (Calls{"registerWidgetFunc Viewer", "registerCmdString zoom",
                            "registerCmdString spin", "createFunc", "loadBitmapFontLists 8x13",
                            "bridgeInit", "initTogl"}));
}

}  // namespace
