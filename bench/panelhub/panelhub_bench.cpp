// Sub-command dispatch on a real Togl widget of the Shapes example:
//   plain_command        a C command that does nothing: the floor
//   togl_subcommand      "cget -width": Togl's own, through the wrapped
//                        widget command
//   togl_makecurrent     "makecurrent": Togl's own, which makes the context
//                        current again (glXMakeCurrent) as panelhub must
//                        before each of its sub-commands
//   panelhub_subcommand  "pixels": wrapper, PanelHub::Togl_command,
//                        MakeCurrent, command table, the command itself
// Run on a display, e.g. xvfb-run -a build/normal/bench/panelhub/panelhub_bench
#include <benchmark/benchmark.h>
#include <tcl.h>
#include <tk.h>

#include <cstdio>
#include <vector>

namespace {

Tcl_Interp* interp = nullptr;

int Nothing(ClientData, Tcl_Interp*, int, Tcl_Obj* const[]) { return TCL_OK; }

void Eval(benchmark::State& state, const char* command, int expected)
{
    Tcl_Obj* list = Tcl_NewStringObj(command, -1);
    Tcl_IncrRefCount(list);
    int objc;
    Tcl_Obj** objv;
    Tcl_ListObjGetElements(interp, list, &objc, &objv);
    std::vector<Tcl_Obj*> words(objv, objv + objc);
    for (Tcl_Obj* word : words)
        Tcl_IncrRefCount(word);
    for (auto _ : state) {
        if (Tcl_EvalObjv(interp, objc, words.data(), 0) != expected) {
            state.SkipWithError(Tcl_GetStringResult(interp));
            break;
        }
    }
    for (Tcl_Obj* word : words)
        Tcl_DecrRefCount(word);
    Tcl_DecrRefCount(list);
}

BENCHMARK_CAPTURE(Eval, plain_command, "nothing .v pixels", TCL_OK);
BENCHMARK_CAPTURE(Eval, togl_subcommand, ".v cget -width", TCL_OK);
BENCHMARK_CAPTURE(Eval, togl_makecurrent, ".v makecurrent", TCL_OK);
BENCHMARK_CAPTURE(Eval, panelhub_subcommand, ".v pixels", TCL_OK);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    Tcl_FindExecutable(argv[0]);
    interp = Tcl_CreateInterp();
    if (Tcl_Init(interp) != TCL_OK || Tk_Init(interp) != TCL_OK ||
        Tcl_Eval(interp, "lappend auto_path " PANELHUB_PACKAGES "\n"
                         "load " SHAPES_LIBRARY " Shapes\n"
                         "togl .v -ident ShapeView -width 64 -height 48 -rgba true -double true\n"
                         "pack .v\nupdate\n") != TCL_OK) {
        std::fprintf(stderr, "panelhub_bench: %s (needs an X display)\n",
                     Tcl_GetStringResult(interp));
        return 1;
    }
    Tcl_CreateObjCommand(interp, "nothing", Nothing, nullptr, nullptr);
    benchmark::RunSpecifiedBenchmarks();
    Tcl_DeleteInterp(interp);
    return 0;
}
