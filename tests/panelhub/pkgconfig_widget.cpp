// A Tcl extension built by install_test.sh with nothing but `pkg-config
// --cflags --libs panelhub`: one widget class with one command, and the
// header's version as the package's.
#include <panelhub.h>

#include <tk.h>

namespace {

class Hello : public ToglCmd {
public:
    explicit Hello(ToglWidget& widget) : ToglCmd("hello", widget), widget(widget) {}
    bool Cmd(int, const char**) override
    {
        Tcl_SetResult(widget.GetInterp(), const_cast<char*>("hello from PcView"), TCL_STATIC);
        return true;
    }

private:
    ToglWidget& widget;
};

class PcView : public ToglWidget {
public:
    PcView() : hello(*this) {}
    void Init() override {}
    void Reshape() override {}
    void Display() override {}
    void Destroy() override {}
    void Timer() override {}
    void Overlay() override {}

private:
    Hello hello;
};

ToglWidget* MakePcView() { return new PcView; }

}  // namespace

// The init of the recipe in panelhub.h and docs/panelhub.md.
extern "C" DLLEXPORT int Pcwidget_Init(Tcl_Interp* interp)
{
    if (!Tcl_InitStubs(interp, "8.6-", 0) || !Tk_InitStubs(interp, "8.6-", 0) ||
        !Panelhub_InitStubs(interp, PANELHUB_VERSION, 0))
        return TCL_ERROR;
    static bool registered = false;
    if (!registered) {
        registered = true;
        PanelHub::RegisterWidgetFunc("PcView", MakePcView);
        PanelHub::RegisterCmdStrings("hello", (char*)0);
    }
    if (PanelHub::InitTogl(interp) != TCL_OK)
        return TCL_ERROR;
    return Tcl_PkgProvide(interp, "Pcwidget", PANELHUB_VERSION);
}
