// The committed form description, read from its file, against the rules of
// the window's design: how the controls' places relate, what their events
// bind to, which texts show at start, and that every text is drawn in the
// embedded face. The values themselves are the form's own; nothing here
// repeats them (the end-to-end tests read them from the form too).

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>

#include "FormTree.h"
#include "Results.h"
#include "uninstall/Removal.h"
#include "vcl/FormText.h"

namespace vcl {
// Readable failures.
void PrintTo(const Identifier& identifier, std::ostream* out) { *out << identifier.name; }
}  // namespace vcl

namespace {

using testkit::FormObject;
using vcl::Identifier;
using vcl::PropertyValue;

std::string ReadFile(const char* path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// The tree's names are views into the text, which stays for the whole run.
FormObject ReadForm() {
    static const std::string text = ReadFile(TSU_FORM_FILE);
    return testkit::ValueOf(testkit::ParseForm(text));
}

std::map<std::string, PropertyValue> PropertiesOf(const FormObject& object) {
    std::map<std::string, PropertyValue> properties;
    for (const auto& property : object.properties) properties[property.name] = property.value;
    return properties;
}

PropertyValue Ident(const char* name) { return Identifier{name}; }

// A property as the control has it: its value in the form, else the default.
PropertyValue Setting(const FormObject& object, const std::string& name, const char* fallback) {
    const auto properties = PropertiesOf(object);
    const auto found = properties.find(name);
    return found == properties.end() ? Ident(fallback) : found->second;
}

bool Shown(const FormObject& control) {
    return Setting(control, "Visible", "True") == Ident("True");
}

// The family name of a TrueType file (name record 1, Windows, Unicode).
Text FamilyOf(const std::string& font) {
    const auto u16 = [&](std::size_t at) -> std::uint32_t {
        return std::uint32_t(std::uint8_t(font.at(at))) << 8 | std::uint8_t(font.at(at + 1));
    };
    const auto u32 = [&](std::size_t at) { return u16(at) << 16 | u16(at + 2); };
    for (std::size_t table = 0; table < u16(4); ++table) {
        const std::size_t entry = 12 + 16 * table;
        if (font.compare(entry, 4, "name") != 0) continue;
        const std::size_t names = u32(entry + 8);
        const std::size_t strings = names + u16(names + 4);
        for (std::size_t i = 0; i < u16(names + 2); ++i) {
            const std::size_t record = names + 6 + 12 * i;
            if (u16(record) != 3 || u16(record + 2) != 1 || u16(record + 6) != 1) continue;
            Text family;
            const std::size_t at = strings + u16(record + 10);
            for (std::size_t k = 0; k < u16(record + 8); k += 2) family += char16_t(u16(at + k));
            return family;
        }
    }
    return {};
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

TEST(FormDescription, WindowIsTheFormClassOfItsName) {
    const FormObject form = ReadForm();
    EXPECT_EQ(form.className, "T" + form.name);
    ASSERT_FALSE(form.children.empty());
    std::map<std::string, int> names;
    for (const FormObject& control : form.children) {
        EXPECT_EQ(++names[control.name], 1) << control.name << " twice";
        EXPECT_TRUE(control.children.empty()) << control.name << " holds controls";
    }
}

// Each event binds to the method named after its control and the event; what
// takes a click shows the hand; the timer ticks only once the flow arms it.
TEST(FormDescription, EventsBindToTheirControlsMethods) {
    const std::map<std::string, std::string> events = {{"OnClick", "Click"}, {"OnTimer", "Timer"}};
    const FormObject form = ReadForm();
    int bound = 0;
    for (const FormObject& control : form.children) {
        SCOPED_TRACE(control.name);
        for (const auto& property : control.properties) {
            if (property.name.rfind("On", 0) != 0) continue;
            ASSERT_EQ(events.count(property.name), 1u) << "an event no method handles";
            EXPECT_EQ(property.value, Ident((control.name + events.at(property.name)).c_str()));
            ++bound;
        }
        if (PropertiesOf(control).count("OnClick")) {
            EXPECT_EQ(Setting(control, "Cursor", "crDefault"), Ident("crHandPoint"));
        }
        if (control.className == "TTimer") {
            EXPECT_EQ(Setting(control, "Enabled", "True"), Ident("False"));
            EXPECT_EQ(PropertiesOf(control).count("OnTimer"), 1u);
        }
    }
    EXPECT_GT(bound, 0);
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

// Every text is drawn in the embedded face, as one Russian regular font, and
// character for character; the link shows the address it opens.
TEST(FormDescription, TextsInTheEmbeddedFace) {
    const Text face = FamilyOf(ReadFile(TSU_FONT_FILE));
    ASSERT_FALSE(face.empty()) << "no family name in the typeface file";
    const FormObject form = ReadForm();
    int texts = 0;
    for (const FormObject& control : form.children) {
        auto p = PropertiesOf(control);
        if (!p.count("Caption")) continue;
        SCOPED_TRACE(control.name);
        ++texts;
        const Text caption = std::get<Text>(p["Caption"]);
        EXPECT_FALSE(caption.empty());
        EXPECT_EQ(caption.find(u'&'), Text::npos);
        EXPECT_EQ(p["Font.Name"], PropertyValue(face));
        EXPECT_EQ(p["Font.Charset"], Ident("RUSSIAN_CHARSET"));
        EXPECT_EQ(p["Font.Style"], PropertyValue(vcl::Set{}));
        EXPECT_EQ(p["ParentFont"], Ident("False")) << "the window's font would be drawn";
        EXPECT_LT(std::get<long long>(p["Font.Height"]), 0)
            << "sized by the cell, not the characters";
        if (control.className == "TLabel") {
            EXPECT_EQ(p["AutoSize"], Ident("False")) << "the label resizes to its text";
        }
        if (control.name == "tsLink") {
            EXPECT_EQ(u"https://" + caption, uninstall::kCommunityAddress);
        }
    }
    EXPECT_GE(texts, 5);
}

// At start no two texts lie over each other, and the progress bar, which
// takes the bar's place, is hidden.
TEST(FormDescription, TextsShownAtStartDoNotOverlap) {
    const FormObject form = ReadForm();
    std::vector<std::pair<std::string, Place>> shown;
    for (const FormObject& control : form.children) {
        if (PropertiesOf(control).count("Caption") && Shown(control)) {
            shown.emplace_back(control.name, PlaceOf(control));
        }
    }
    for (std::size_t i = 0; i < shown.size(); ++i) {
        for (std::size_t j = i + 1; j < shown.size(); ++j) {
            const Place& a = shown[i].second;
            const Place& b = shown[j].second;
            const bool apart = a.right() <= b.left || b.right() <= a.left || a.bottom() <= b.top ||
                               b.bottom() <= a.top;
            EXPECT_TRUE(apart) << shown[i].first << " and " << shown[j].first << " overlap";
        }
    }
    for (const FormObject& control : form.children) {
        if (control.className == "TProgressBar") {
            EXPECT_FALSE(Shown(control)) << "the progress bar covers the bar at start";
        }
    }
}

}  // namespace
