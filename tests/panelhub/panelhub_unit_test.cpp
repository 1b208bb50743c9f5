// panelhub against a test double of Togl: the cases a real widget cannot
// show (null idents, null factories, stale client data, the exact calls made
// to Togl and their order, forwarding of every argument).
//
// The class table only grows and lives for the whole program, so each test
// registers class names of its own.
// GoogleTest first: Tk's X11 headers define None as a macro.
#include <gtest/gtest.h>

#include "fake_togl.h"
#include "panelhub.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// Reaches PanelHub's private entry points.
struct PanelHubTestAccess {
    // Goes straight to the table, without a factory or a Togl widget, so a test can offer a key
    // that is taken.
    static bool Enter(const char* key, ToglWidget& widget)
    {
        return PanelHub::RegisterToglWidget(key, widget);
    }
    // The object behind a widget, by its key.
    static ToglWidget* Widget(const Togl& togl)
    {
        // The widget must have an object: its client data is the key text, and at() throws for a
        // key that is not in the table.
        return PanelHub::toglWidgets.at(static_cast<const char*>(togl.clientData));
    }
};

namespace {

using Calls = std::vector<std::string>;

// What the widgets and commands below did, in order.
std::vector<std::string> events;
// The Togl calls made up to the moment the last Probe ran.
std::vector<std::string> callsAtCommand;

// A command that records its run and returns a fixed answer. Building it with a widget enters it
// under its name in that widget's commands.
class Probe : public ToglCmd {
public:
    Probe(const std::string& name, ToglWidget& widget, bool answer = true)
        : ToglCmd(name, widget), answer(answer)
    {
    }
    bool Cmd(int, const char** argv) override
    {
        // argv[0] is the widget's path name and argv[1] the command name.
        events.push_back(std::string("cmd ") + argv[1]);
        // Copied while the command runs, so a test can tell the Togl calls made before it from
        // those made after it.
        callsAtCommand = fake::calls;
        return answer;
    }

private:
    bool answer;
};

// Logs each callback and its own destruction. Two of its three commands share the name zoom, which
// lets tests see how a repeated name is handled.
class Recorder : public ToglWidget {
public:
    // The ToglWidget base is complete before the members are built, so the commands can already
    // enter themselves in it.
    Recorder() : zoom("zoom", *this), zoomAgain("zoom", *this), fit("fit", *this) {}
    ~Recorder() override { events.push_back("~Recorder"); }
    void Init() override { events.push_back("Init"); }
    void Reshape() override { events.push_back("Reshape"); }
    void Display() override { events.push_back("Display"); }
    void Destroy() override { events.push_back("Destroy"); }
    void Timer() override { events.push_back("Timer"); }
    void Overlay() override { events.push_back("Overlay"); }

private:
    Probe zoom, zoomAgain, fit;
};

// The usual factory. panelhub deletes the object when the destroy callback runs.
ToglWidget* MakeRecorder() { return new Recorder; }
ToglWidget* MakeNothing() { return nullptr; }

class PanelHubTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The order matters: Reset drops the callbacks, InitTogl installs them again, and clearing
        // the log last leaves just the test's own calls in it. Reset also sets one bridged
        // interpreter, so InitTogl prints no message.
        fake::Reset();
        events.clear();
        interp = Tcl_CreateInterp();
        PanelHub::InitTogl();
        fake::calls.clear();
    }
    void TearDown() override { Tcl_DeleteInterp(interp); }

    // A Togl widget as Togl would create it.
    std::unique_ptr<Togl> Create(const char* ident)
    {
        // The caller owns the record but must also fire the destroy callback: freeing the record
        // alone leaves the object and its key in panelhub's tables.
        auto togl = std::make_unique<Togl>();
        togl->ident = ident;
        togl->interp = interp;
        fake::callbacks.create(togl.get());
        return togl;
    }
    // Null when the widget has no object.
    const char* Key(const Togl& togl) { return static_cast<const char*>(togl.clientData); }
    // Picks the procedure by argv[1], as Togl would. The name must have been announced since the
    // last Reset, otherwise at() throws.
    int Command(Togl* togl, std::vector<const char*> argv)
    {
        return fake::commands.at(argv[1])(togl, static_cast<int>(argv.size()), argv.data());
    }

    Tcl_Interp* interp = nullptr;
};

TEST_F(PanelHubTest, InitToglInstallsTheSixCallbacksInOrder)
{
    PanelHub::InitTogl();
    EXPECT_EQ(fake::calls, (Calls{"CreateFunc", "DisplayFunc", "ReshapeFunc", "DestroyFunc",
                                  "TimerFunc", "OverlayDisplayFunc"}));
}

TEST_F(PanelHubTest, RegisterCmdStringsAnnouncesEachNameUpToTheNull)
{
    // The list ends at the null pointer: a single name works, text after the null is not read, and
    // a null in first place gives false without any announcement.
    EXPECT_TRUE(PanelHub::RegisterCmdStrings("solo", (char*)nullptr));
    EXPECT_EQ(fake::calls, (Calls{"CreateCommand solo"}));
    fake::calls.clear();
    EXPECT_TRUE(PanelHub::RegisterCmdStrings("a", "b", "c", (char*)nullptr, "never"));
    EXPECT_EQ(fake::calls, (Calls{"CreateCommand a", "CreateCommand b", "CreateCommand c"}));
    fake::calls.clear();
    EXPECT_FALSE(PanelHub::RegisterCmdStrings(nullptr, "later", (char*)nullptr));
    EXPECT_TRUE(fake::calls.empty());
}

TEST_F(PanelHubTest, ModifiableStringsStillWork)
{
    // Writable arrays must be accepted wherever constant strings are.
    char name[] = "Mutable";
    char cmd[] = "mutablecmd";
    char message[] = "mutable message";
    EXPECT_TRUE(PanelHub::RegisterWidgetFunc(name, MakeRecorder));
    EXPECT_TRUE(PanelHub::RegisterCmdStrings(cmd, (char*)nullptr));
    EXPECT_STREQ(ToglCmd::WrongArgs(message).GetMsg(), "mutable message");
    EXPECT_STREQ(ToglCmd::WrongArgs(std::string("from string")).GetMsg(), "from string");
}

TEST_F(PanelHubTest, CreationRegistersKeysClientDataAndAnnouncesTableNamesAgain)
{
    PanelHub::RegisterWidgetFunc("Announce", MakeRecorder);
    // The class is the part of the ident before "::". The rest does not enter the key, which is
    // the class name and a number.
    auto first = Create("Announce::left");
    // Table order: names sorted, the repeated name announced twice; Init
    // with the widget's context current.
    EXPECT_EQ(fake::calls, (Calls{"CreateCommand fit", "CreateCommand zoom",
                                  "CreateCommand zoom", "SetClientData Announce::instance1",
                                  "MakeCurrent"}));
    EXPECT_EQ(events, (Calls{"Init"}));
    // A second widget of the class announces the same names again, and with one key alive its
    // number is 2.
    fake::calls.clear();
    auto second = Create("Announce");
    EXPECT_EQ(fake::calls, (Calls{"CreateCommand fit", "CreateCommand zoom",
                                  "CreateCommand zoom", "SetClientData Announce::instance2",
                                  "MakeCurrent"}));
    fake::callbacks.destroy(first.get());
    fake::callbacks.destroy(second.get());
}

// Togl 2.0's answer to a name it does not know, in Tk's form; a widget's
// object adds its own names, sorted, after Togl's.
std::string BadOption(const std::string& name, const std::string& objectNames = "")
{
    // The word "or" stands before the last name of the whole list. BadOption("nosuch", "fit, or
    // zoom") therefore ends in "numeyes, contexttag, fit, or zoom".
    return "bad option \"" + name +
           "\": must be cget, configure, extensions, postredisplay, render, swapbuffers, "
           "makecurrent, takephoto, loadbitmapfont, unloadbitmapfont, write, uselayer, "
           "showoverlay, hideoverlay, postredisplayoverlay, renderoverlay, existsoverlay, "
           "ismappedoverlay, getoverlaytransparentvalue, drawbuffer, clear, frustum, ortho, "
           "numeyes, " + (objectNames.empty() ? "or contexttag" : "contexttag, " + objectNames);
}

TEST_F(PanelHubTest, IdentsThatMakeNoObject)
{
    PanelHub::RegisterWidgetFunc("NullFactory", nullptr);
    PanelHub::RegisterWidgetFunc("EmptyFactory", MakeNothing);
    // The cases are a null ident, an empty one, an unknown class, a null factory, a factory that
    // returns null, and an empty class name before "::".
    for (const char* ident : {(const char*)nullptr, "", "Unregistered", "NullFactory::x",
                              "EmptyFactory", "::Announce"}) {
        // The replacement text is needed because a null char pointer cannot be traced as a string.
        SCOPED_TRACE(ident ? ident : "(null)");
        fake::calls.clear();
        auto togl = Create(ident);
        EXPECT_EQ(togl->clientData, nullptr);
        // Not even the client data is set for such a widget.
        EXPECT_TRUE(fake::calls.empty());
        // Its callbacks do nothing, and its commands give Togl's answer.
        fake::callbacks.display(togl.get());
        fake::callbacks.destroy(togl.get());
        // Announced by hand, because without an object nothing puts the name into the fake's
        // command map.
        PanelHub::RegisterCmdStrings("probe", (char*)nullptr);
        // An earlier result that must be gone afterwards: the error message replaces it and is not
        // appended to it.
        Tcl_SetResult(interp, (char*)"kept", TCL_STATIC);
        EXPECT_EQ(Command(togl.get(), {".w", "probe"}), TCL_ERROR);
        EXPECT_EQ(Tcl_GetStringResult(interp), BadOption("probe"));
    }
    EXPECT_TRUE(events.empty());
}

TEST_F(PanelHubTest, DuplicateClassKeepsTheFirstFactoryAndPrintsTheMessage)
{
    EXPECT_TRUE(PanelHub::RegisterWidgetFunc("Twice", MakeRecorder));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(PanelHub::RegisterWidgetFunc("Twice", MakeNothing));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Error in PanelHub:RegisterWidgetFunc(char *, CreateWidget); # the widget class : "
              "\"Twice\" already exists!\n");
    auto togl = Create("Twice");
    // A key proves that the first factory ran; MakeNothing would have left the client data null.
    EXPECT_STREQ(Key(*togl), "Twice::instance1");
    fake::callbacks.destroy(togl.get());
}

// A null name is refused without a message, unlike a duplicate.
TEST_F(PanelHubTest, NullClassNameIsRefused)
{
    testing::internal::CaptureStderr();
    EXPECT_FALSE(PanelHub::RegisterWidgetFunc(nullptr, MakeRecorder));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(PanelHubTest, CallbacksReachTheObjectAndDestroyRunsBeforeTheDestructor)
{
    PanelHub::RegisterWidgetFunc("Life", MakeRecorder);
    auto togl = Create("Life");
    fake::callbacks.reshape(togl.get());
    fake::callbacks.display(togl.get());
    fake::callbacks.timer(togl.get());
    fake::callbacks.overlay(togl.get());
    // Cleared so that the log below holds what the destroy callback does and nothing else.
    fake::calls.clear();
    fake::callbacks.destroy(togl.get());
    EXPECT_EQ(events,
              (Calls{"Init", "Reshape", "Display", "Timer", "Overlay", "Destroy", "~Recorder"}));
    // The client data no longer points at the deleted key.
    EXPECT_EQ(fake::calls, (Calls{"SetClientData (null)"}));
    // With null client data, a second destroy or a late display finds no object and does nothing.
    events.clear();
    fake::callbacks.destroy(togl.get());
    fake::callbacks.display(togl.get());
    EXPECT_TRUE(events.empty());
    // The destroyed widget's key left the table, so the count starts at 1 again.
    auto again = Create("Life");
    EXPECT_STREQ(Key(*again), "Life::instance1");
    fake::callbacks.destroy(again.get());
}

TEST_F(PanelHubTest, StaleClientDataIsIgnored)
{
    PanelHub::RegisterWidgetFunc("Stale", MakeRecorder);
    // The record did not go through the create callback. Its client data looks like a key but
    // names no entry, so the lookup must fail rather than reach an object.
    Togl stranger;
    stranger.interp = interp;
    stranger.clientData = const_cast<char*>("Stale::instance9");
    fake::callbacks.display(&stranger);
    fake::callbacks.destroy(&stranger);
    // No Recorder is built in this test and Reset emptied the command map, so zoom has to be
    // announced here.
    PanelHub::RegisterCmdStrings("zoom", (char*)nullptr);
    EXPECT_EQ(Command(&stranger, {".s", "zoom"}), TCL_ERROR);
    EXPECT_EQ(Tcl_GetStringResult(interp), BadOption("zoom"));
    EXPECT_TRUE(events.empty());
}

TEST_F(PanelHubTest, CommandsRunWithTheContextMadeCurrentFirst)
{
    PanelHub::RegisterWidgetFunc("Current", MakeRecorder);
    auto togl = Create("Current");
    fake::calls.clear();
    events.clear();
    EXPECT_EQ(Command(togl.get(), {".c", "fit", "1"}), TCL_OK);
    // The copy taken inside the command already holds MakeCurrent, and the equal log afterwards
    // shows that no further call followed.
    EXPECT_EQ(callsAtCommand, (Calls{"MakeCurrent"}));
    EXPECT_EQ(fake::calls, (Calls{"MakeCurrent"}));
    EXPECT_EQ(events, (Calls{"cmd fit"}));
    fake::callbacks.destroy(togl.get());
}

// The object's Cmd leaves the result as it was for a name it has no
// command of; at Togl's boundary that is Tk's message, with its names.
TEST_F(PanelHubTest, ANameWithoutCommandFailsInTksForm)
{
    PanelHub::RegisterWidgetFunc("Unknown", MakeRecorder);
    auto togl = Create("Unknown");
    // Announced to Togl, but the object has no command of this name, so the call arrives and finds
    // nothing.
    PanelHub::RegisterCmdStrings("nosuch", (char*)nullptr);
    events.clear();
    Tcl_SetResult(interp, (char*)"kept", TCL_STATIC);
    const char* argv[] = {".u", "nosuch", "1", nullptr};
    // Called directly on the object, past Togl's boundary: the answer is false and the
    // interpreter's result stays untouched.
    EXPECT_FALSE(PanelHubTestAccess::Widget(*togl)->Cmd(3, argv));
    EXPECT_STREQ(Tcl_GetStringResult(interp), "kept");
    EXPECT_EQ(Command(togl.get(), {".u", "nosuch", "1"}), TCL_ERROR);
    // The repeated zoom appears once in the message, although it is announced twice.
    EXPECT_EQ(Tcl_GetStringResult(interp), BadOption("nosuch", "fit, or zoom"));
    EXPECT_TRUE(events.empty());
    fake::callbacks.destroy(togl.get());
}

// Widgets made after others were destroyed: the computed key (one more than
// the live keys) is taken, and the widget gets the first free number above
// it. Keys stay as computed wherever none collides.
TEST_F(PanelHubTest, ATakenKeyGivesTheFirstFreeNumberAboveIt)
{
    PanelHub::RegisterWidgetFunc("Taken", MakeRecorder);
    std::vector<std::unique_ptr<Togl>> widgets;
    // These get instance1 to instance4.
    for (int i = 0; i < 4; ++i)
        widgets.push_back(Create("Taken"));
    // Left alive: instance2 and instance4.
    fake::callbacks.destroy(widgets[0].get());
    fake::callbacks.destroy(widgets[2].get());
    events.clear();
    // step, key the new widget gets (computed key in the comment)
    const char* expected[] = {
        "Taken::instance3",  // 3, free
        "Taken::instance5",  // 4, taken
        "Taken::instance6",  // 5, taken
    };
    // Two live keys give 3, which is free. Three then give 4, which is taken, so the widget gets
    // 5. Four give 5, now taken as well, so the last one gets 6.
    for (const char* key : expected) {
        widgets.push_back(Create("Taken::again"));
        EXPECT_STREQ(Key(*widgets.back()), key);
    }
    EXPECT_EQ(events, (Calls{"Init", "Init", "Init"}));
    // The widgets at index 0 and 2 are destroyed a second time here, which does nothing because
    // their client data is null.
    for (auto& togl : widgets)
        fake::callbacks.destroy(togl.get());
    // No key of the class is left, so the number is 1 again.
    auto fresh = Create("Taken");
    EXPECT_STREQ(Key(*fresh), "Taken::instance1");
    fake::callbacks.destroy(fresh.get());
}

// Entering a key that is taken still refuses it: the old entry stays.
TEST_F(PanelHubTest, EnteringATakenKeyPrintsTheMessageAndKeepsTheFirst)
{
    PanelHub::RegisterWidgetFunc("Entered", MakeRecorder);
    auto togl = Create("Entered");
    // Not created through Togl. It lives until the end of the test, so its own destructor does not
    // appear in the events compared below.
    Recorder stranger;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(PanelHubTestAccess::Enter("Entered::instance1", stranger));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Error in PanelHub:RegisterToglWidget(char *, ToglWidget&); # the widget : "
              "\"Entered::instance1\" already exists!\n");
    events.clear();
    // The event must reach the first object, which shows that the refused entry did not replace
    // it.
    fake::callbacks.display(togl.get());
    fake::callbacks.destroy(togl.get());
    EXPECT_EQ(events, (Calls{"Display", "Destroy", "~Recorder"}));
}

// A factory during which Togl creates a second widget of the same class:
// the inner widget takes the key the outer would have had, the outer the
// next free one.
Togl innerTogl;
// Set for one outer creation; the factory clears it.
bool nesting = false;
// Creates the inner widget before it returns the outer one's object. The flag is cleared first,
// because the inner creation runs this same factory and would otherwise nest without end.
ToglWidget* MakeNested()
{
    if (nesting) {
        nesting = false;
        fake::callbacks.create(&innerTogl);
    }
    return new Recorder;
}

class NestedKey : public PanelHubTest {
protected:
    void SetUp() override
    {
        // The base step comes first: it makes the interpreter and installs the create callback
        // used below.
        PanelHubTest::SetUp();
        // The class table outlives a test, and SetUp runs for each one. The static makes the
        // registration happen once, as a second one would be refused with a message.
        static bool registered = PanelHub::RegisterWidgetFunc("Nested", MakeNested);
        (void)registered;
        innerTogl = Togl();
        innerTogl.ident = "Nested::inner";
        innerTogl.interp = interp;
        nesting = true;
        // Catches what panelhub prints during the nested creation; a clash of keys would show
        // here.
        testing::internal::CaptureStderr();
        outer = Create("Nested::outer");
        message = testing::internal::GetCapturedStderr();
        events.clear();
    }
    std::unique_ptr<Togl> outer;
    std::string message;
};

TEST_F(NestedKey, TheOuterWidgetGetsTheNextFreeKeyAndItsOwnObject)
{
    EXPECT_EQ(message, "");
    // The inner widget finished its creation while the outer factory was still running, so it took
    // number 1 and the outer one got 2.
    EXPECT_STREQ(Key(innerTogl), "Nested::instance1");
    EXPECT_STREQ(Key(*outer), "Nested::instance2");
    PanelHub::RegisterCmdStrings("zoom", (char*)nullptr);
    // The command must reach the outer widget's own object and run there once.
    EXPECT_EQ(Command(outer.get(), {".outer", "zoom"}), TCL_OK);
    EXPECT_EQ(events, (Calls{"cmd zoom"}));
    fake::callbacks.destroy(outer.get());
    fake::callbacks.destroy(&innerTogl);
}

// Each widget ends its own object, in either order; its key is free again.
TEST_F(NestedKey, EachWidgetEndsItsOwnObjectOnce)
{
    // The first pass uses the widgets SetUp made. They are gone after it, so the second pass
    // builds a new pair and destroys the inner one first.
    for (bool outerFirst : {true, false}) {
        if (!outerFirst) {
            innerTogl = Togl();
            innerTogl.ident = "Nested::inner";
            innerTogl.interp = interp;
            nesting = true;
            outer = Create("Nested::outer");
        }
        events.clear();
        Togl* first = outerFirst ? outer.get() : &innerTogl;
        Togl* second = outerFirst ? &innerTogl : outer.get();
        fake::callbacks.destroy(first);
        EXPECT_EQ(events, (Calls{"Destroy", "~Recorder"})) << outerFirst;
        events.clear();
        // The remaining widget must still reach its own object after the other one is gone.
        fake::callbacks.display(second);
        EXPECT_EQ(events, Calls{"Display"}) << outerFirst;
        events.clear();
        fake::callbacks.destroy(second);
        // The repeated call must not delete anything again: the events show one Destroy and one
        // destructor.
        fake::callbacks.destroy(second);
        EXPECT_EQ(events, (Calls{"Destroy", "~Recorder"})) << outerFirst;
        auto again = Create("Nested");
        EXPECT_STREQ(Key(*again), "Nested::instance1");
        fake::callbacks.destroy(again.get());
    }
}

// Throws a foreign exception from the place it is told.
std::string throwIn;
// A Recorder that throws from its constructor, Init, Display, Destroy or Timer when throwIn names
// that place. Reshape and Overlay are inherited and do not throw.
class Raiser : public Recorder {
public:
    Raiser()
    {
        if (throwIn == "factory")
            throw std::runtime_error("factory failed");
    }
    void Init() override
    {
        // The base call logs the event before the throw, so a test can see that the callback was
        // reached.
        Recorder::Init();
        Raise("Init");
    }
    void Display() override
    {
        Recorder::Display();
        Raise("Display");
    }
    void Destroy() override
    {
        Recorder::Destroy();
        Raise("Destroy");
    }
    void Timer() override
    {
        Recorder::Timer();
        Raise("Timer");
    }

private:
    // Does nothing unless throwIn equals the given name, so an empty throwIn makes the object
    // behave like a Recorder.
    void Raise(const char* where)
    {
        if (throwIn == where)
            throw std::runtime_error(std::string(where) + " failed");
    }
};

// Leaves text in the result and then throws a standard exception instead of a WrongArgs. The test
// sets interp after the object is built and before the command runs.
class Foreign : public ToglCmd {
public:
    using ToglCmd::ToglCmd;
    bool Cmd(int, const char**) override
    {
        Tcl_AppendResult(interp, "partial;", (char*)nullptr);
        throw std::out_of_range("no such thing");
    }
    Tcl_Interp* interp = nullptr;
};

// Every background error of interp, after running its pending events.
std::vector<std::string> BackgroundErrors(Tcl_Interp* interp)
{
    // Tcl hands background errors to bgerror from the event loop, not at once, so the handler can
    // be defined after the errors were raised.
    Tcl_Eval(interp, "set ::bg {}; proc bgerror {message} { lappend ::bg $message }");
    // Runs whatever is pending. With TCL_DONT_WAIT the call returns 0 when nothing is left,
    // instead of blocking.
    while (Tcl_DoOneEvent(TCL_ALL_EVENTS | TCL_DONT_WAIT)) {
    }
    Tcl_Obj* list = Tcl_GetVar2Ex(interp, "::bg", nullptr, TCL_GLOBAL_ONLY);
    int count = 0;
    Tcl_Obj** items = nullptr;
    // The items still belong to the list, so their text is copied into strings.
    Tcl_ListObjGetElements(interp, list, &count, &items);
    std::vector<std::string> errors;
    for (int i = 0; i < count; ++i)
        errors.push_back(Tcl_GetString(items[i]));
    return errors;
}

TEST_F(PanelHubTest, ExceptionsFromCallbacksBecomeBackgroundErrors)
{
    // The cast gives the lambda the return type a factory needs.
    PanelHub::RegisterWidgetFunc("Raiser", [] { return (ToglWidget*)new Raiser; });
    // where, background errors, what the object saw
    const struct {
        const char* where;
        Calls errors;
        Calls seen;
    } cases[] = {
        // Only the base part was built, and unwinding destroys it.
        {"factory", {"create callback: factory failed"}, {"~Recorder"}},
        {"Init", {"create callback: Init failed"}, {"Init", "Display", "Destroy", "~Recorder"}},
        {"Display", {"display callback: Display failed"},
         {"Init", "Display", "Destroy", "~Recorder"}},
        // The object is deleted all the same.
        {"Destroy", {"destroy callback: Destroy failed"},
         {"Init", "Display", "Destroy", "~Recorder"}},
    };
    // Each pass runs one create, display and destroy with a single failing place. When the factory
    // throws there is no object, so the later callbacks add no events. When Init throws the object
    // stays, and Display and Destroy still reach it.
    for (const auto& c : cases) {
        throwIn = c.where;
        events.clear();
        Tcl_SetResult(interp, (char*)"kept", TCL_STATIC);
        auto togl = Create("Raiser");
        fake::callbacks.display(togl.get());
        // The failure is reported in the background and must not disturb the result of a script
        // that happens to be running.
        EXPECT_STREQ(Tcl_GetStringResult(interp), "kept") << c.where;
        fake::callbacks.destroy(togl.get());
        EXPECT_EQ(BackgroundErrors(interp), c.errors) << c.where;
        EXPECT_EQ(events, c.seen) << c.where;
        // Cleared so that the next creation succeeds. Its number 1 shows that the failed pass left
        // no key behind.
        throwIn.clear();
        auto again = Create("Raiser");
        EXPECT_STREQ(Key(*again), "Raiser::instance1") << c.where;
        fake::callbacks.destroy(again.get());
    }
}

// A failing timer goes back to Togl, which reports it once and stops the
// timer: no background error of panelhub's own.
TEST_F(PanelHubTest, AThrowingTimerReportsTheFailureToTogl)
{
    // Registered once for the whole program, since the class table keeps the name.
    static bool registered = PanelHub::RegisterWidgetFunc("TimerRaiser", [] {
        return (ToglWidget*)new Raiser;
    });
    (void)registered;
    auto togl = Create("TimerRaiser");
    fake::calls.clear();
    throwIn = "Timer";
    fake::callbacks.timer(togl.get());
    throwIn.clear();
    // The message goes into the interpreter's result and Togl_TimerFailed tells Togl to report it.
    EXPECT_EQ(fake::calls, (Calls{"TimerFailed"}));
    EXPECT_STREQ(Tcl_GetStringResult(interp), "timer callback: Timer failed");
    EXPECT_TRUE(BackgroundErrors(interp).empty());
    fake::calls.clear();
    // With throwIn empty the same object's timer runs normally and reports nothing.
    fake::callbacks.timer(togl.get());
    EXPECT_TRUE(fake::calls.empty());
    fake::callbacks.destroy(togl.get());
    EXPECT_EQ(events, (Calls{"Init", "Timer", "Timer", "Destroy", "~Recorder"}));
}

TEST_F(PanelHubTest, AForeignExceptionFromACommandIsItsErrorResult)
{
    Foreign* command = nullptr;
    // A factory may capture nothing, so it hands the command it made to the test through this
    // static pointer.
    static Foreign** made = &command;
    PanelHub::RegisterWidgetFunc("ForeignCmd", [] {
        Recorder* widget = new Recorder;
        *made = new Foreign("lookup", *widget);
        return (ToglWidget*)widget;
    });
    auto togl = Create("ForeignCmd");
    // The widget does not delete its commands, so the test must.
    std::unique_ptr<Foreign> owned(command);
    command->interp = interp;
    Tcl_ResetResult(interp);
    EXPECT_EQ(Command(togl.get(), {".f", "lookup"}), TCL_ERROR);
    // The exception's text is appended to what the command had already written, without replacing
    // it.
    EXPECT_STREQ(Tcl_GetStringResult(interp), "partial;no such thing");
    fake::callbacks.destroy(togl.get());
}

TEST_F(PanelHubTest, InitToglSaysWhenNoInterpreterIsBridged)
{
    // With no interpreter bridged, InitTogl without an argument prints a message.
    fake::bridgedInterps = 0;
    testing::internal::CaptureStderr();
    PanelHub::InitTogl();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Error in PanelHub:InitTogl(); # Togl_BridgeInit(interp) has not been called: "
              "no Togl widget reaches PanelHub until it is!\n");
    fake::calls.clear();
    testing::internal::CaptureStderr();
    // The form with an interpreter bridges it first. The count is then 1, so the message does not
    // appear.
    EXPECT_EQ(PanelHub::InitTogl(interp), TCL_OK);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(fake::calls, (Calls{"BridgeInit", "CreateFunc", "DisplayFunc", "ReshapeFunc",
                                  "DestroyFunc", "TimerFunc", "OverlayDisplayFunc"}));
    fake::Reset();
    // A failed bridge must stop InitTogl before it installs anything: the log ends at BridgeInit
    // and the create callback stays null.
    fake::bridgeResult = TCL_ERROR;
    EXPECT_EQ(PanelHub::InitTogl(interp), TCL_ERROR);
    EXPECT_EQ(fake::calls, (Calls{"BridgeInit"}));
    EXPECT_EQ(fake::callbacks.create, nullptr);
}

// Commands are members of widgets or free objects: neither owns the other.
class Bare : public ToglWidget {
public:
    void Init() override {}
    void Reshape() override {}
    void Display() override {}
    void Destroy() override {}
    void Timer() override {}
    void Overlay() override {}
};

// Deletes one of its commands while building and leaves the other to the
// test, which outlives the widget.
Probe* keptCommand = nullptr;
class Holder : public Bare {
public:
    Holder()
    {
        // The object is gone at once, but its name stays in the widget's table and is still
        // announced later.
        delete new Probe("dropped", *this);
        keptCommand = new Probe("kept", *this);
    }
};

TEST_F(PanelHubTest, CommandsAndWidgetsOwnNothingOfEachOther)
{
    PanelHub::RegisterWidgetFunc("Holder", [] { return (ToglWidget*)new Holder; });
    auto togl = Create("Holder");
    // The deleted command's entry is still in the table.
    EXPECT_EQ(fake::calls, (Calls{"CreateCommand dropped", "CreateCommand kept",
                                  "SetClientData Holder::instance1", "MakeCurrent"}));
    fake::callbacks.destroy(togl.get());
    // Taken over after the widget was deleted. The command still knows its name and runs, because
    // Probe does not touch its widget.
    std::unique_ptr<Probe> kept(keptCommand);
    EXPECT_STREQ(kept->GetName(), "kept");
    const char* argv[] = {".h", "kept"};
    EXPECT_TRUE(kept->Cmd(2, argv));
    EXPECT_EQ(events, (Calls{"cmd kept"}));
}

// A command reaches the widget it was built with, and its interpreter,
// also once the widget is gone and until its object is deleted; a command
// built without a widget reaches none.
TEST_F(PanelHubTest, ACommandReachesItsWidgetAndItsInterpreter)
{
    PanelHub::RegisterWidgetFunc("Reach", [] { return (ToglWidget*)new Holder; });
    auto togl = Create("Reach");
    std::unique_ptr<Probe> kept(keptCommand);
    ToglWidget* widget = PanelHubTestAccess::Widget(*togl);
    EXPECT_EQ(kept->GetWidget(), widget);
    EXPECT_EQ(kept->GetInterp(), interp);
    Tcl_Preserve(widget);  // as while one of its own commands runs
    fake::callbacks.destroy(togl.get());
    // The destroy callback has run, but the hold taken with Tcl_Preserve keeps the object in
    // memory, so the command can still ask it.
    EXPECT_EQ(kept->GetInterp(), interp);
    fake::calls.clear();
    // The object no longer has a Togl widget, so operations on it forward nothing and sizes are 0.
    widget->SwapBuffers();
    widget->PostRedisplay();
    EXPECT_EQ(widget->GetWidth(), 0);
    EXPECT_TRUE(fake::calls.empty());
    // Ends the hold; widget must not be used after this.
    Tcl_Release(widget);

    // Built with the default constructor, so no widget is attached and both queries give null.
    struct Unbound : ToglCmd {
        bool Cmd(int, const char**) override { return true; }
    } unbound;
    EXPECT_EQ(unbound.GetWidget(), nullptr);
    EXPECT_EQ(unbound.GetInterp(), nullptr);
}

// Runs without the fixture, so it resets the fake itself.
TEST(ToglWidgetTest, UnregisteredWidgetForwardsNothing)
{
    fake::Reset();
    // Built directly and not by the create callback, so it has no Togl widget behind it.
    // Operations must do nothing, and queries must return 0 or null.
    Bare widget;
    widget.PostRedisplay();
    widget.SwapBuffers();
    widget.MakeCurrent();
    widget.FreeColor(1);
    widget.SetColor(1, 0, 0, 0);
    widget.UnloadBitmapFont(3);
    widget.UseLayer(TOGL_OVERLAY);
    widget.ShowOverlay();
    widget.HideOverlay();
    widget.PostOverlayRedisplay();
    widget.FreeColorOverlay(2);
    EXPECT_EQ(widget.GetWidth(), 0);
    EXPECT_EQ(widget.GetHeight(), 0);
    EXPECT_EQ(widget.GetIdent(), nullptr);
    EXPECT_EQ(widget.GetInterp(), nullptr);
    EXPECT_EQ(widget.AllocColor(1, 1, 1), 0u);
    EXPECT_EQ(widget.LoadBitmapFont(TOGL_BITMAP_8_BY_13), 0u);
    EXPECT_EQ(widget.ExistsOverlay(), 0);
    EXPECT_EQ(widget.GetOverlayTransparentValue(), 0);
    EXPECT_EQ(widget.IsMappedOverlay(), 0);
    EXPECT_EQ(widget.AllocColorOverlay(1, 1, 1), 0u);
    EXPECT_TRUE(fake::calls.empty());
}

// A command that throws on a widget without an interpreter still fails
// cleanly.
class Thrower : public ToglCmd {
public:
    using ToglCmd::ToglCmd;
    // Throws before doing any work, so the message has no interpreter to go to.
    bool Cmd(int, const char**) override { throw WrongArgs("no interpreter"); }
};

TEST(ToglWidgetTest, WrongArgsWithoutInterpreterIsFalse)
{
    Bare widget;
    Thrower thrower("t", widget);
    const char* argv[] = {".x", "t"};
    // ToglWidget's Cmd must turn the exception into false and not let it out, although there is
    // nowhere to store the text.
    EXPECT_FALSE(widget.Cmd(2, argv));
}

// Gives a test a widget that does nothing by itself, so the calls in the log come from forwarding
// alone.
class Forwarder : public PanelHubTest {
protected:
    void SetUp() override
    {
        PanelHubTest::SetUp();
        // The lambda captures nothing, so it stores the new object in the static member for the
        // test to use.
        PanelHub::RegisterWidgetFunc("Forward", [] { return (ToglWidget*)(widget = new Bare); });
        togl = Create("Forward::x");
        // Drops SetClientData and MakeCurrent, which creation logged.
        fake::calls.clear();
    }
    void TearDown() override
    {
        // The object is deleted before the base step deletes its interpreter; widget dangles from
        // here on.
        fake::callbacks.destroy(togl.get());
        PanelHubTest::TearDown();
    }
    static Bare* widget;
    std::unique_ptr<Togl> togl;
};
Bare* Forwarder::widget = nullptr;

TEST_F(Forwarder, EveryOperationPassesItsArgumentsAndResult)
{
    widget->PostRedisplay();
    widget->SwapBuffers();
    widget->MakeCurrent();
    // 0.5, 0.25 and 1 have exact binary forms, so the log shows them without rounding.
    EXPECT_EQ(widget->AllocColor(0.5f, 0.25f, 1.0f), fake::colourIndex);
    widget->FreeColor(9);
    widget->SetColor(3, 0.5f, 0.25f, 1.0f);
    // The font constant must reach the bridge call as the name "9x15".
    EXPECT_EQ(widget->LoadBitmapFont(TOGL_BITMAP_9_BY_15), fake::fontBase);
    widget->UnloadBitmapFont(fake::fontBase);
    widget->UseLayer(TOGL_OVERLAY);
    widget->ShowOverlay();
    widget->HideOverlay();
    widget->PostOverlayRedisplay();
    // The overlay's result is one higher than the normal one, so a call sent to the wrong function
    // would show.
    EXPECT_EQ(widget->AllocColorOverlay(1.0f, 0.0f, 0.5f), fake::colourIndex + 1);
    widget->FreeColorOverlay(4);
    EXPECT_EQ(fake::calls, (Calls{"PostRedisplay", "SwapBuffers", "MakeCurrent",
                                  "AllocColor 0.5 0.25 1", "FreeColor 9", "SetColor 3 0.5 0.25 1",
                                  "LoadBitmapFont 9x15", "UnloadBitmapFont 1000", "UseLayer 2",
                                  "ShowOverlay", "HideOverlay", "PostOverlayRedisplay",
                                  "AllocColorOverlay 1 0 0.5", "FreeColorOverlay 4"}));
    // The fake answers these queries without logging them, so they are checked by their results.
    EXPECT_EQ(widget->GetWidth(), fake::width);
    EXPECT_EQ(widget->GetHeight(), fake::height);
    EXPECT_STREQ(widget->GetIdent(), "Forward::x");
    EXPECT_EQ(widget->GetInterp(), interp);
    EXPECT_EQ(widget->ExistsOverlay(), 1);
    EXPECT_EQ(widget->GetOverlayTransparentValue(), 7);
    EXPECT_EQ(widget->IsMappedOverlay(), 1);
}

}  // namespace
