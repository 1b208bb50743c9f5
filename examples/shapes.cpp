// The Shapes package: a Togl widget class, ShapeView, that fills triangles
// and quadrilaterals given in pixel coordinates through wedgefill and draws
// them with OpenGL, plus an optional spinning marker driven by the timer.
//
//   package require Shapes
//   togl .v -ident ShapeView -width 320 -height 240 -double true
//   .v color 1 0.5 0
//   .v triangle 20 200 160 20 300 210     ;# returns the pixels filled
//
// Sub-commands (x right, y down, from the widget's top left corner;
// coordinates from -4096 to 4096):
//   triangle x0 y0 x1 y1 x2 y2    fill a triangle in the current colour;
//                                 returns the number of pixels covered
//   quad x0 y0 x1 y1 x2 y2 x3 y3  fill a quadrilateral
//   color r g b                   colour of later fills, 0..1 each
//   background r g b              clear colour
//   label ?text?                  text drawn top left in the 8x13 bitmap
//                                 font, Latin-1 characters as themselves
//                                 and any other as "?"; no text clears it
//   spin ?degreesPerTick?         spinning marker; 0 turns it off
//   erase                         forget every filled shape
//   pixels                        how many pixels the shapes cover
//   snapshot photo                draw the picture and copy it into the Tk
//                                 photo image of that name
#include "panelhub.h"
#include "wedgefill.h"

#include <tk.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// Coordinates are refused outside -coordinateLimit..coordinateLimit: far
// beyond any window, and small enough that wedgefill's integer edge walk
// cannot overflow and a fill stays a fraction of a second.
const int coordinateLimit = 4096;

// A shape is kept as its runs of pixels, one per row, so that what it
// stores grows with its height, never with its area.
struct Span {
    int y, left, right;
};

struct Shape {
    float red, green, blue;
    std::vector<Span> spans;
    long long pixels = 0;
};

// wedgefill's callback carries no user pointer: fills go to this shape.
Shape* fillTarget = nullptr;

// Rows arrive in increasing y and pixels within a row in increasing x; a
// pixel already in its row's run (the lowest vertex after a flat bottom) is
// not counted again.
void PlotPixel(int x, int y, bool, void*)
{
    if (!fillTarget)
        return;
    std::vector<Span>& spans = fillTarget->spans;
    if (!spans.empty() && spans.back().y == y) {
        Span& run = spans.back();
        if (x >= run.left && x <= run.right)
            return;
        if (x == run.right + 1) {
            run.right = x;
            ++fillTarget->pixels;
            return;
        }
    }
    spans.push_back({y, x, x});
    ++fillTarget->pixels;
}

std::string Usage(const char** argv, const char* arguments)
{
    std::string usage = std::string("wrong # args: should be \"") + argv[0] + " " + argv[1];
    if (*arguments)
        usage += std::string(" ") + arguments;
    return usage + "\"";
}

int IntArg(const char* word)
{
    int value;
    if (Tcl_GetInt(nullptr, word, &value) != TCL_OK)
        throw ToglCmd::WrongArgs(std::string("expected integer but got \"") + word + "\"");
    return value;
}

int CoordinateArg(const char* word)
{
    const int value = IntArg(word);
    if (value < -coordinateLimit || value > coordinateLimit)
        throw ToglCmd::WrongArgs("expected integer between " + std::to_string(-coordinateLimit) +
                                 " and " + std::to_string(coordinateLimit) + " but got \"" +
                                 word + "\"");
    return value;
}

// Finite in single precision: Inf, or 1e39 turned into a float, would make
// the spinner's angle NaN for good.
float FloatArg(const char* word)
{
    double value;
    if (Tcl_GetDouble(nullptr, word, &value) != TCL_OK)
        throw ToglCmd::WrongArgs(std::string("expected floating-point number but got \"") +
                                 word + "\"");
    if (!(std::fabs(value) <= std::numeric_limits<float>::max()))
        throw ToglCmd::WrongArgs(std::string("expected finite floating-point number but got \"") +
                                 word + "\"");
    return static_cast<float>(value);
}

// The label font's display lists are indexed by ISO 8859-1 code (the X font
// 8x13 is misc-fixed in that encoding): a Latin-1 character is its own
// glyph, a control character or any other character shows as "?".
std::vector<GLubyte> LabelGlyphs(const char* text)
{
    std::vector<GLubyte> glyphs;
    // Kept from one call to the next: Tcl 8.6 hands a character beyond
    // U+FFFF over as two surrogates, the second from the first.
    Tcl_UniChar ch = 0;
    for (const char* p = text; *p;) {
        p += Tcl_UtfToUniChar(p, &ch);
        if (ch >= 0xD800 && ch <= 0xDBFF && *p) {
            Tcl_UniChar low = ch;
            const int length = Tcl_UtfToUniChar(p, &low);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                p += length;
                ch = low;
            }
        }
        const bool latin1 = (ch >= 0x20 && ch <= 0x7E) || (ch >= 0xA0 && ch <= 0xFF);
        glyphs.push_back(latin1 ? static_cast<GLubyte>(ch) : GLubyte('?'));
    }
    return glyphs;
}

class ShapeView;

// One sub-command bound to a member function of the view.
class ViewCmd : public ToglCmd {
public:
    typedef bool (ShapeView::*Handler)(int argc, const char** argv);
    ViewCmd(const char* name, ShapeView& view, Handler handler);
    bool Cmd(int argc, const char** argv) override;

private:
    ShapeView& view;
    Handler handler;
};

class ShapeView : public ToglWidget {
public:
    ShapeView()
        : triangle("triangle", *this, &ShapeView::Fill),
          quad("quad", *this, &ShapeView::Fill),
          color("color", *this, &ShapeView::SetFillColor),
          background("background", *this, &ShapeView::SetBackground),
          label("label", *this, &ShapeView::SetLabel),
          spin("spin", *this, &ShapeView::SetSpin),
          erase("erase", *this, &ShapeView::Erase),
          pixels("pixels", *this, &ShapeView::CountPixels),
          snapshot("snapshot", *this, &ShapeView::Snapshot)
    {
    }

    void Init() override
    {
        font = LoadBitmapFont(TOGL_BITMAP_8_BY_13);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_DITHER);
    }

    void Reshape() override
    {
        glViewport(0, 0, GetWidth(), GetHeight());
        PostRedisplay();
    }

    void Display() override
    {
        Draw();
        SwapBuffers();
    }

    void Draw()
    {
        glClearColor(backgroundColour[0], backgroundColour[1], backgroundColour[2], 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        // Pixel coordinates, y down, each pixel centre on an integer + 0.5.
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, GetWidth(), GetHeight(), 0, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();

        if (spinStep != 0.0f)
            DrawSpinner();
        // A run covers the pixel centres x + 0.5 from left to right exactly.
        for (const Shape& shape : shapes) {
            glColor3f(shape.red, shape.green, shape.blue);
            for (const Span& run : shape.spans)
                glRecti(run.left, run.y, run.right + 1, run.y + 1);
        }
        // Every glyph moves on by a pixel or more, so no more than the
        // widget's width in glyphs can show: a long label costs no more to
        // draw than a visible one.
        const GLsizei shown = std::min<GLsizei>(static_cast<GLsizei>(labelGlyphs.size()),
                                                std::max(0, GetWidth() - labelLeft));
        if (font && shown > 0) {
            glColor3f(1.0f, 1.0f, 1.0f);
            glRasterPos2i(labelLeft, 14);
            glListBase(font);
            glCallLists(shown, GL_UNSIGNED_BYTE, labelGlyphs.data());
        }
    }

    // Runs with this widget's context current, which owns the font's lists.
    void Destroy() override
    {
        UnloadBitmapFont(font);
        font = 0;
    }

    void Timer() override
    {
        if (spinStep == 0.0f)
            return;
        angle = std::fmod(angle + spinStep, 360.0f);
        PostRedisplay();
    }

    void Overlay() override {}

    bool Fill(int argc, const char** argv)
    {
        const int corners = std::string(argv[1]) == "triangle" ? 3 : 4;
        if (argc != 2 + 2 * corners)
            throw ToglCmd::WrongArgs(
                Usage(argv, corners == 3 ? "x0 y0 x1 y1 x2 y2" : "x0 y0 x1 y1 x2 y2 x3 y3"));
        int figure[9] = {corners};
        for (int i = 0; i < 2 * corners; ++i)
            figure[1 + i] = CoordinateArg(argv[2 + i]);
        Shape shape{fillColour[0], fillColour[1], fillColour[2], {}};
        fillTarget = &shape;
        Set_draw_pixel_callback(PlotPixel);
        Scan_convert_triangle_quad(figure);
        Set_draw_pixel_callback(nullptr);
        fillTarget = nullptr;
        Tcl_SetObjResult(GetInterp(), Tcl_NewWideIntObj(shape.pixels));
        shapes.push_back(std::move(shape));
        PostRedisplay();
        return true;
    }

    bool SetFillColor(int argc, const char** argv) { return SetColour(argc, argv, fillColour); }
    bool SetBackground(int argc, const char** argv)
    {
        return SetColour(argc, argv, backgroundColour);
    }

    bool SetLabel(int argc, const char** argv)
    {
        if (argc > 3)
            throw ToglCmd::WrongArgs(Usage(argv, "?text?"));
        labelGlyphs = LabelGlyphs(argc == 3 ? argv[2] : "");
        PostRedisplay();
        return true;
    }

    bool SetSpin(int argc, const char** argv)
    {
        if (argc > 3)
            throw ToglCmd::WrongArgs(Usage(argv, "?degreesPerTick?"));
        if (argc == 3)
            spinStep = FloatArg(argv[2]);
        Tcl_SetObjResult(GetInterp(), Tcl_NewDoubleObj(spinStep));
        PostRedisplay();
        return true;
    }

    bool Erase(int argc, const char** argv)
    {
        if (argc != 2)
            throw ToglCmd::WrongArgs(Usage(argv, ""));
        shapes.clear();
        PostRedisplay();
        return true;
    }

    bool CountPixels(int argc, const char** argv)
    {
        if (argc != 2)
            throw ToglCmd::WrongArgs(Usage(argv, ""));
        Tcl_WideInt count = 0;
        for (const Shape& shape : shapes)
            count += shape.pixels;
        Tcl_SetObjResult(GetInterp(), Tcl_NewWideIntObj(count));
        return true;
    }

    // The picture is drawn again and read from the buffer it was drawn in,
    // before any swap: a double-buffered widget's front buffer cannot be
    // read back everywhere (Mesa's llvmpipe under Xvfb gives black), and
    // the back buffer holds what was drawn until the next swap.
    bool Snapshot(int argc, const char** argv)
    {
        if (argc != 3)
            throw ToglCmd::WrongArgs(Usage(argv, "photo"));
        Tk_PhotoHandle photo = Tk_FindPhoto(GetInterp(), argv[2]);
        if (!photo)
            throw ToglCmd::WrongArgs(std::string("image \"") + argv[2] + "\" is not a photo image");
        MakeCurrent();
        // Only the errors of the read-back below count.
        while (glGetError() != GL_NO_ERROR) {
        }
        Draw();
        glFinish();
        const int width = GetWidth(), height = GetHeight();
        std::vector<unsigned char> rows(static_cast<size_t>(width) * height * 4);
        GLboolean doubleBuffered = GL_FALSE;
        glGetBooleanv(GL_DOUBLEBUFFER, &doubleBuffered);
        glPushAttrib(GL_PIXEL_MODE_BIT);
        glReadBuffer(doubleBuffered ? GL_BACK : GL_FRONT);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
        glPopAttrib();
        if (glGetError() != GL_NO_ERROR)
            throw ToglCmd::WrongArgs("cannot read the picture back from the widget");
        PostRedisplay();
        // OpenGL's rows run bottom up, a photo's top down.
        const size_t rowBytes = static_cast<size_t>(width) * 4;
        for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom)
            std::swap_ranges(rows.begin() + top * rowBytes, rows.begin() + (top + 1) * rowBytes,
                             rows.begin() + bottom * rowBytes);
        Tk_PhotoImageBlock block;
        block.pixelPtr = rows.data();
        block.width = width;
        block.height = height;
        block.pitch = width * 4;
        block.pixelSize = 4;
        block.offset[0] = 0;
        block.offset[1] = 1;
        block.offset[2] = 2;
        block.offset[3] = 3;
        if (Tk_PhotoPutBlock(GetInterp(), photo, &block, 0, 0, width, height,
                             TK_PHOTO_COMPOSITE_SET) != TCL_OK)
            throw ToglCmd::WrongArgs("cannot write the photo image");
        return true;
    }

private:
    bool SetColour(int argc, const char** argv, float* colour)
    {
        if (argc != 5)
            throw ToglCmd::WrongArgs(Usage(argv, "red green blue"));
        for (int i = 0; i < 3; ++i)
            colour[i] = FloatArg(argv[2 + i]);
        PostRedisplay();
        return true;
    }

    void DrawSpinner()
    {
        const float cx = GetWidth() - 24.0f, cy = 24.0f;
        glPushMatrix();
        glTranslatef(cx, cy, 0.0f);
        glRotatef(angle, 0.0f, 0.0f, 1.0f);
        glBegin(GL_TRIANGLES);
        glColor3f(1.0f, 0.2f, 0.2f);
        glVertex2f(0.0f, -18.0f);
        glColor3f(0.2f, 1.0f, 0.2f);
        glVertex2f(15.6f, 9.0f);
        glColor3f(0.2f, 0.4f, 1.0f);
        glVertex2f(-15.6f, 9.0f);
        glEnd();
        glPopMatrix();
    }

    ViewCmd triangle, quad, color, background, label, spin, erase, pixels, snapshot;
    std::vector<Shape> shapes;
    float fillColour[3] = {1.0f, 1.0f, 1.0f};
    float backgroundColour[3] = {0.0f, 0.0f, 0.0f};
    static const int labelLeft = 4;
    std::vector<GLubyte> labelGlyphs;
    GLuint font = 0;
    float spinStep = 0.0f;
    float angle = 0.0f;
};

ViewCmd::ViewCmd(const char* name, ShapeView& view, Handler handler)
    : ToglCmd(name, view), view(view), handler(handler)
{
}

bool ViewCmd::Cmd(int argc, const char** argv)
{
    return (view.*handler)(argc, argv);
}

ToglWidget* MakeShapeView()
{
    return new ShapeView;
}

}  // namespace

// The library's one exported symbol (shapes.map).
extern "C" DLLEXPORT int Shapes_Init(Tcl_Interp* interp)
{
    if (!Tcl_InitStubs(interp, "8.6-", 0) || !Tk_InitStubs(interp, "8.6-", 0) ||
        !Panelhub_InitStubs(interp, PANELHUB_VERSION, 0))
        return TCL_ERROR;
    // The class registry and the sub-command names are the process's: a
    // child or second interpreter loading the package only bridges. All the
    // names are announced here, so a plain Togl widget answers them the same
    // (with nothing) before and after the first ShapeView.
    static bool registered = false;
    if (!registered) {
        registered = true;
        PanelHub::RegisterWidgetFunc("ShapeView", MakeShapeView);
        PanelHub::RegisterCmdStrings("triangle", "quad", "color", "background", "label", "spin",
                                     "erase", "pixels", "snapshot", (char*)nullptr);
    }
    if (PanelHub::InitTogl(interp) != TCL_OK)
        return TCL_ERROR;
    return Tcl_PkgProvide(interp, "Shapes", SHAPES_VERSION);
}
