// The committed form description against the window's design: the controls
// in their order with their places, visibility, cursors, events and texts.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "Fakes.h"
#include "uninstall/Removal.h"
#include "vcl/FormText.h"

namespace {

using vcl::FormObject;
using vcl::Identifier;
using vcl::PropertyValue;

FormObject ReadForm() {
    std::ifstream file(TSU_FORM_FILE, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return vcl::ParseForm(text.str());
}

std::map<std::string, PropertyValue> PropertiesOf(const FormObject& object) {
    std::map<std::string, PropertyValue> properties;
    for (const auto& property : object.properties) properties[property.name] = property.value;
    return properties;
}

PropertyValue Ident(const char* name) { return Identifier{name}; }

TEST(FormDescription, WindowSettings) {
    const FormObject form = ReadForm();
    EXPECT_EQ(form.name, "Tessarine");
    EXPECT_EQ(form.className, "TTessarine");
    auto p = PropertiesOf(form);
    EXPECT_EQ(p["BorderStyle"], Ident("bsNone"));
    EXPECT_EQ(p["ClientWidth"], PropertyValue(1035LL));
    EXPECT_EQ(p["ClientHeight"], PropertyValue(615LL));
    EXPECT_EQ(p["Position"], Ident("poScreenCenter"));
    EXPECT_EQ(p["Scaled"], Ident("False"));
    EXPECT_EQ(p["Caption"], PropertyValue(Text(u"Удаление Tessarine")));
    EXPECT_EQ(p["Visible"], Ident("True"));
    EXPECT_EQ(p["OldCreateOrder"], Ident("False"));
}

TEST(FormDescription, ControlsInTheirOrderAndPlaces) {
    struct Row {
        const char* name;
        const char* className;
        long long left, top, width, height;
        bool visible;
        bool hand;
        const char* event;
    };
    const Row rows[] = {
        {"Background", "TImage", 0, 0, 1035, 565, true, true, nullptr},
        {"Logo", "TImage", 384, 29, 257, 67, true, false, nullptr},
        {"Image1", "TImage", 872, 41, 147, 44, true, false, nullptr},
        {"Label1", "TLabel", 872, 41, 147, 40, true, true, "Label1Click"},
        {"Image2", "TImage", 24, 142, 329, 331, true, false, nullptr},
        {"Label2", "TLabel", 384, 168, 401, 25, true, false, nullptr},
        {"Label3", "TLabel", 384, 223, 406, 38, true, false, nullptr},
        {"Label4", "TLabel", 384, 279, 425, 82, true, false, nullptr},
        {"tsLink", "TLabel", 535, 310, 170, 27, false, true, "tsLinkClick"},
        {"ProgressBar1", "TProgressBar", 0, 592, 1035, 23, false, false, nullptr},
        {"Panel1", "TPanel", 0, 565, 1035, 50, true, true, "Panel1Click"},
    };
    const FormObject form = ReadForm();
    ASSERT_EQ(form.children.size(), std::size(rows) + 1);
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        const FormObject& control = form.children[i];
        SCOPED_TRACE(row.name);
        EXPECT_EQ(control.name, row.name);
        EXPECT_EQ(control.className, row.className);
        auto p = PropertiesOf(control);
        EXPECT_EQ(p["Left"], PropertyValue(row.left));
        EXPECT_EQ(p["Top"], PropertyValue(row.top));
        EXPECT_EQ(p["Width"], PropertyValue(row.width));
        EXPECT_EQ(p["Height"], PropertyValue(row.height));
        EXPECT_EQ(p.count("Visible") ? p["Visible"] : Ident("True"),
                  Ident(row.visible ? "True" : "False"));
        EXPECT_EQ(p.count("Cursor") ? p["Cursor"] : Ident("crDefault"),
                  Ident(row.hand ? "crHandPoint" : "crDefault"));
        const char* eventName = row.className == std::string("TTimer") ? "OnTimer" : "OnClick";
        if (row.event) {
            EXPECT_EQ(p[eventName], Ident(row.event));
        } else {
            EXPECT_EQ(p.count(eventName), 0u);
        }
    }
    const FormObject& timer = form.children.back();
    EXPECT_EQ(timer.name, "Timer1");
    auto t = PropertiesOf(timer);
    EXPECT_EQ(t["Enabled"], Ident("False"));
    EXPECT_EQ(t["Interval"], PropertyValue(1500LL));
    EXPECT_EQ(t["OnTimer"], Ident("Timer1Timer"));
    EXPECT_EQ(PropertiesOf(form.children[0])["Align"], Ident("alClient"));
    EXPECT_EQ(PropertiesOf(form.children[10])["Align"], Ident("alBottom"));
}

TEST(FormDescription, TextsAndFonts) {
    struct Row {
        const char* name;
        Text caption;
        long long height;
        const char* color;
    };
    const Row rows[] = {
        {"Label1", u"        Закрыть", -15, "clWhite"},
        {"Label2", u"Начало удаления", -21, "clWhite"},
        {"Label3", u"Данная программа поможет вам полностью удалить Tessarine с вашего компьютера",
         -16, "clWhite"},
        {"Label4",
         u"Перед началом удаления убедитесь что Tessarine закрыт. Для начала процесса нажмите "
         u"кнопку \"Удалить\"",
         -13, "clMedGray"},
        {"tsLink", uninstall::kCommunityShortAddress, -13, "clRed"},
        {"Panel1", u"Удалить", -16, "clWhite"},
    };
    const FormObject form = ReadForm();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const FormObject* control = nullptr;
        for (const auto& child : form.children) {
            if (child.name == row.name) control = &child;
        }
        ASSERT_NE(control, nullptr);
        auto p = PropertiesOf(*control);
        EXPECT_EQ(p["Caption"], PropertyValue(row.caption));
        EXPECT_EQ(p["Font.Name"], PropertyValue(Text(u"e-Ukraine")));
        EXPECT_EQ(p["Font.Height"], PropertyValue(row.height));
        EXPECT_EQ(p["Font.Color"], Ident(row.color));
        EXPECT_EQ(p["Font.Charset"], Ident("RUSSIAN_CHARSET"));
        EXPECT_EQ(p["Font.Style"], PropertyValue(vcl::Set{}));
        EXPECT_EQ(std::get<Text>(p["Caption"]).find(u'&'), Text::npos);
    }
}

}  // namespace
