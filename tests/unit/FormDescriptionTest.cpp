// The committed form description against the window's design: the controls
// in their order, how their places relate, their visibility, cursors, events
// and texts. The places themselves are the form's own (the end-to-end tests
// read them from it).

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

struct Place {
    long long left, top, width, height;
    long long right() const { return left + width; }
    long long bottom() const { return top + height; }
};

long long Number(const FormObject& object, const char* name) {
    const auto properties = PropertiesOf(object);
    const auto found = properties.find(name);
    if (found == properties.end()) {
        ADD_FAILURE() << object.name << " has no " << name;
        return 0;
    }
    return std::get<long long>(found->second);
}

Place PlaceOf(const FormObject& control) {
    return {Number(control, "Left"), Number(control, "Top"), Number(control, "Width"),
            Number(control, "Height")};
}

bool Within(const Place& inner, const Place& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right() <= outer.right() &&
           inner.bottom() <= outer.bottom();
}

TEST(FormDescription, ControlsInTheirOrder) {
    struct Row {
        const char* name;
        const char* className;
        bool visible;
        bool hand;
        const char* event;
    };
    const Row rows[] = {
        {"Background", "TImage", true, true, nullptr},
        {"Logo", "TImage", true, false, nullptr},
        {"Image1", "TImage", true, false, nullptr},
        {"Label1", "TLabel", true, true, "Label1Click"},
        {"Image2", "TImage", true, false, nullptr},
        {"Label2", "TLabel", true, false, nullptr},
        {"Label3", "TLabel", true, false, nullptr},
        {"Label4", "TLabel", true, false, nullptr},
        {"tsLink", "TLabel", false, true, "tsLinkClick"},
        {"ProgressBar1", "TProgressBar", false, false, nullptr},
        {"Panel1", "TPanel", true, true, "Panel1Click"},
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
        EXPECT_EQ(p.count("Visible") ? p["Visible"] : Ident("True"),
                  Ident(row.visible ? "True" : "False"));
        EXPECT_EQ(p.count("Cursor") ? p["Cursor"] : Ident("crDefault"),
                  Ident(row.hand ? "crHandPoint" : "crDefault"));
        if (row.event) {
            EXPECT_EQ(p["OnClick"], Ident(row.event));
        } else {
            EXPECT_EQ(p.count("OnClick"), 0u);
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

// The design's relations: the bar and the progress bar span the bottom, the
// background fills the rest, the close label lies on its plate, the link in
// the completion text, and every control in the client area.
TEST(FormDescription, PlacesRelateAsDesigned) {
    const FormObject form = ReadForm();
    std::map<std::string, Place> places;
    for (const FormObject& control : form.children) {
        if (control.className != "TTimer") places[control.name] = PlaceOf(control);
    }
    const Place client{0, 0, Number(form, "ClientWidth"), Number(form, "ClientHeight")};
    for (const auto& [name, place] : places) {
        EXPECT_TRUE(Within(place, client)) << name << " reaches out of the client area";
    }
    const Place& bar = places["Panel1"];
    EXPECT_EQ(bar.left, 0);
    EXPECT_EQ(bar.width, client.width);
    EXPECT_EQ(bar.bottom(), client.height);
    const Place& background = places["Background"];
    EXPECT_EQ(background.left, 0);
    EXPECT_EQ(background.top, 0);
    EXPECT_EQ(background.width, client.width);
    EXPECT_EQ(background.bottom(), bar.top);
    const Place& progress = places["ProgressBar1"];
    EXPECT_EQ(progress.left, 0);
    EXPECT_EQ(progress.width, client.width);
    EXPECT_EQ(progress.bottom(), client.height);
    EXPECT_TRUE(Within(progress, bar)) << "the progress bar reaches above the bar";
    const Place& label = places["Label1"];
    const Place& plate = places["Image1"];
    EXPECT_EQ(label.left, plate.left);
    EXPECT_EQ(label.top, plate.top);
    EXPECT_EQ(label.width, plate.width);
    EXPECT_LT(label.height, plate.height) << "the plate's lowest rows are its own";
    EXPECT_TRUE(Within(places["tsLink"], places["Label4"]));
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
