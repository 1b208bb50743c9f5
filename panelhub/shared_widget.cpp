// shared_widget.cpp -- the widget base and sub-command dispatch. Linked
// into each extension (through the stub library) and into the panelhub
// package, which calls the same code on the extension's objects.
#include "panelhub.h"

// --- ToglCmd ----------------------------------------------------------------

ToglCmd::ToglCmd(std::string name, ToglWidget& widget) : name(name)
{
    // The derived part of the command is not built yet at this point. That works because
    // RegisterCommand only files the pointer and calls nothing on it.
    widget.RegisterCommand(name, this);
}

// --- ToglWidget -------------------------------------------------------------

void ToglWidget::RegisterCommand(std::string name, ToglCmd* cmd)
{
    // A multimap accepts duplicates, so a second command named "zoom" joins the first instead of
    // replacing it.
    commands.insert(CommandTable::value_type(name, cmd));
}

bool ToglWidget::Cmd(int argc, const char** argv)
{
    std::string name(argv[1]);
    // An unknown name gives an empty range, so the loop is skipped and the result stays as it was.
    auto range = commands.equal_range(name);
    for (auto it = range.first; it != range.second; ++it) {
        try {
            // With two "zoom" commands, a false from the first leads to the second, and a true
            // from either ends the search. Exceptions other than WrongArgs pass through to the
            // caller.
            if (it->second->Cmd(argc, argv))
                return true;
        } catch (ToglCmd::WrongArgs error) {
            // Without a registered widget there is no interpreter, and the message is dropped.
            if (Tcl_Interp* interp = GetInterp())
                Tcl_AppendResult(interp, error.GetMsg(), (char*)nullptr);
            // Stopping here keeps a later command of the same name from running once an error
            // message is in the result.
            return false;
        }
    }
    return false;
}

void ToglWidget::PostRedisplay()
{
    // A CreateWidget factory takes no arguments, so a derived constructor runs while togl is still
    // null. This test, repeated in the calls below, makes such early calls harmless.
    if (togl)
        Togl_PostRedisplay(togl);
}

void ToglWidget::SwapBuffers()
{
    if (togl)
        Togl_SwapBuffers(togl);
}

void ToglWidget::MakeCurrent()
{
    if (togl)
        Togl_MakeCurrent(togl);
}

int ToglWidget::GetWidth()
{
    // Code that divides by the size, for an aspect ratio say, must allow for this 0.
    return togl ? Togl_Width(togl) : 0;
}

int ToglWidget::GetHeight()
{
    return togl ? Togl_Height(togl) : 0;
}

char* ToglWidget::GetIdent()
{
    // Togl 2.0 returns it const; 1.6 callers expect char*.
    return togl ? const_cast<char*>(Togl_Ident(togl)) : nullptr;
}

Tcl_Interp* ToglWidget::GetInterp()
{
    return togl ? Togl_Interp(togl) : nullptr;
}

unsigned long ToglWidget::AllocColor(float red, float green, float blue)
{
    return togl ? Togl_AllocColor(togl, red, green, blue) : 0;
}

void ToglWidget::FreeColor(unsigned long index)
{
    if (togl)
        Togl_FreeColor(togl, index);
}

void ToglWidget::SetColor(int index, float red, float green, float blue)
{
    if (togl)
        Togl_SetColor(togl, index, red, green, blue);
}

GLuint ToglWidget::LoadBitmapFont(const char* fontname)
{
    // The lists are built in the current OpenGL context, so call MakeCurrent first when outside a
    // callback. A 0 means either no font or no registered widget.
    return togl ? Togl_LoadBitmapFontLists(togl, fontname) : 0;
}

void ToglWidget::UnloadBitmapFont(GLuint base)
{
    if (togl)
        Togl_UnloadBitmapFontLists(togl, base);
}

void ToglWidget::UseLayer(int layer)
{
    if (togl)
        Togl_UseLayer(togl, layer);
}

void ToglWidget::ShowOverlay()
{
    if (togl)
        Togl_ShowOverlay(togl);
}

void ToglWidget::HideOverlay()
{
    if (togl)
        Togl_HideOverlay(togl);
}

void ToglWidget::PostOverlayRedisplay()
{
    if (togl)
        Togl_PostOverlayRedisplay(togl);
}

int ToglWidget::ExistsOverlay()
{
    return togl ? Togl_ExistsOverlay(togl) : 0;
}

int ToglWidget::GetOverlayTransparentValue()
{
    return togl ? Togl_GetOverlayTransparentValue(togl) : 0;
}

int ToglWidget::IsMappedOverlay()
{
    return togl ? Togl_IsMappedOverlay(togl) : 0;
}

unsigned long ToglWidget::AllocColorOverlay(float red, float green, float blue)
{
    return togl ? Togl_AllocColorOverlay(togl, red, green, blue) : 0;
}

void ToglWidget::FreeColorOverlay(unsigned long index)
{
    if (togl)
        Togl_FreeColorOverlay(togl, index);
}

