// A form with the kit's own caption bar under a real window manager: its edges and corners are
// dragged with the mouse and the window manager resizes it, as it would a framed window.
#include "kit/base/KitFormStyler.h"
#include "platform/qt/Application.h"
#include "platform/qt/Form.h"
#include "tests/common/XSession.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace {

int StyledFormHelper(const std::vector<std::string>&) {
    int argc = 1;
    char name[] = "styled";
    char* argv[] = {name, nullptr};
    platform::Application app(argc, argv);
    platform::TForm form;
    form.SetCaption("qvtest styled");
    form.setGeometry(200, 150, 400, 300);
    // a control reaching the client's edges: the edges lie over it
    auto* filler = new QLabel(QStringLiteral("client"), &form);
    filler->setGeometry(0, 0, 400, 300);
    filler->setAutoFillBackground(true);
    auto* styler = new TKitFormStyler(&form);
    styler->Loaded();
    form.Loaded();
    form.show();
    return app.exec();
}

const bool registered = qvtest::RegisterHelper("styled-form", StyledFormHelper);

TEST(KitFormStylerX11, EdgesAndCornersResizeTheForm) {
    ASSERT_TRUE(registered);
    qvtest::XSession x;
    x.Start(qvtest::HelperCommand("styled-form"));
    const qvtest::WindowId win = x.WaitForWindow("^qvtest styled$");
    ASSERT_NE(win, 0u);
    x.Activate(win);
    const qvtest::WindowGeometry g = x.Geometry(win);
    ASSERT_EQ(g.width, 400);
    // the right edge's outermost pixels, half way down
    EXPECT_TRUE(x.DragHeldUntil(g.x + g.width - 2, g.y + g.height / 2, g.x + g.width + 98, g.y + g.height / 2,
                                [&] { return x.Geometry(win).width >= 490; }))
        << x.Geometry(win).width;
    EXPECT_EQ(x.Geometry(win).height, g.height);
    // the bottom-right corner takes both sides
    const qvtest::WindowGeometry wider = x.Geometry(win);
    EXPECT_TRUE(x.DragHeldUntil(wider.x + wider.width - 2, wider.y + wider.height - 2, wider.x + wider.width - 52,
                                wider.y + wider.height + 58, [&] {
                                    const qvtest::WindowGeometry now = x.Geometry(win);
                                    return now.width <= wider.width - 40 && now.height >= wider.height + 50;
                                }));
    x.SaveScreenshot(qvtest::TestDir() / "styled.png", win);
}

} // namespace
