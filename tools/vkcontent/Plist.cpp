/*
 * Turns packed frame positions into an XML property list and reads such lists back. The writer
 * builds the text directly, escaping names and metadata strings; the reader parses with tinyxml2
 * and walks each dict as a run of key elements, each followed by its value. The two sides meet in
 * the rectangle and size strings, which rectStr and sizeStr produce and parseInts takes apart. The
 * reader leaves defaults where optional entries are absent, but throws on a frame without a usable
 * rectangle.
 */
#include "Plist.h"

#include <tinyxml2.h>

#include <cstdio>
#include <sstream>
#include <stdexcept>

namespace vkc {

namespace {

std::string xmlEscape(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string rectStr(int x, int y, int w, int h) {
    return "{{" + std::to_string(x) + "," + std::to_string(y) + "},{" + std::to_string(w) + "," +
           std::to_string(h) + "}}";
}
std::string sizeStr(int w, int h) { return "{" + std::to_string(w) + "," + std::to_string(h) + "}"; }

} // namespace

std::string writeSheetPlist(const std::vector<PackedFrame>& frames, const SheetMeta& meta) {
    // The map orders frames by name, so the text does not depend on the order of the input; of two
    // frames with one name the later is written. It holds pointers into the caller's vector, which
    // outlives it.
    std::map<std::string, const PackedFrame*> sorted;
    for (const PackedFrame& f : frames) sorted[f.name] = &f;

    std::ostringstream o;
    o << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<plist version=\"1.0\">\n"
         "<dict>\n"
         "    <key>frames</key>\n"
         "    <dict>\n";
    for (const auto& [name, f] : sorted) {
        // Zero offset, no rotation and a source size equal to the frame size describe an image
        // stored whole, neither trimmed nor turned.
        o << "        <key>" << xmlEscape(name) << "</key>\n"
          << "        <dict>\n"
          << "            <key>frame</key>\n"
          << "            <string>" << rectStr(f->x, f->y, f->width, f->height) << "</string>\n"
          << "            <key>offset</key>\n"
          << "            <string>{0,0}</string>\n"
          << "            <key>rotated</key>\n"
          << "            <false/>\n"
          << "            <key>sourceColorRect</key>\n"
          << "            <string>" << rectStr(0, 0, f->width, f->height) << "</string>\n"
          << "            <key>sourceSize</key>\n"
          << "            <string>" << sizeStr(f->width, f->height) << "</string>\n"
          << "        </dict>\n";
    }
    // An empty filter is written as linear, so the key always has a value.
    o << "    </dict>\n"
         "    <key>metadata</key>\n"
         "    <dict>\n"
         "        <key>filter</key>\n"
         "        <string>" << xmlEscape(meta.filter.empty() ? "linear" : meta.filter) << "</string>\n"
         "        <key>format</key>\n"
         "        <integer>2</integer>\n"
         "        <key>realTextureFileName</key>\n"
         "        <string>" << xmlEscape(meta.textureFileName) << "</string>\n"
         "        <key>size</key>\n"
         "        <string>" << sizeStr(meta.width, meta.height) << "</string>\n"
         "        <key>textureFileName</key>\n"
         "        <string>" << xmlEscape(meta.textureFileName) << "</string>\n"
         "    </dict>\n"
         "</dict>\n"
         "</plist>\n";
    return o.str();
}

namespace {

using tinyxml2::XMLElement;

// Value element that follows <key>name</key> in a <dict>, or null.
const XMLElement* dictValue(const XMLElement* dict, const char* name) {
    // Steps from key to key among the direct children, so a name inside a nested dict does not
    // match, and the first of repeated keys wins. A key with nothing after it gives null, like a
    // missing one.
    for (const XMLElement* k = dict->FirstChildElement("key"); k; k = k->NextSiblingElement("key")) {
        const char* t = k->GetText();
        if (t && std::string(t) == name) return k->NextSiblingElement();
    }
    return nullptr;
}

std::string textOf(const XMLElement* e) {
    // A missing element and one without text both become an empty string, so callers can pass a
    // dictValue result straight in.
    const char* t = e ? e->GetText() : nullptr;
    return t ? t : "";
}

// Parses "{{x,y},{w,h}}" or "{w,h}" into exactly `count` integers.
bool parseInts(const std::string& s, int* out, int count) {
    int n = 0;
    size_t i = 0;
    while (i < s.size() && n < count) {
        const char c = s[i];
        if (c == '-' || (c >= '0' && c <= '9')) {
            size_t used = 0;
            double v = 0;
            try {
                // stod stops at the first character that cannot belong to the number: from
                // 1,2},{30,40}} it takes 1 and sets used to 1. The cast below cuts fractions
                // towards zero, so 12.7 becomes 12.
                v = std::stod(s.substr(i), &used);
            } catch (const std::exception&) {
                return false;
            }
            out[n++] = static_cast<int>(v);
            i += used;
        } else if (c == '{' || c == '}' || c == ',' || c == ' ') {
            ++i;
        } else {
            return false;
        }
    }
    // Too few numbers fail, as does an empty string; out may then be partly filled, so callers use
    // it only on success.
    return n == count;
}

} // namespace

ParsedSheet parseSheetPlist(const std::string& xml, const std::string& name) {
    tinyxml2::XMLDocument doc;
    if (doc.Parse(xml.data(), xml.size()) != tinyxml2::XML_SUCCESS)
        throw std::runtime_error(name + ": malformed XML: " + doc.ErrorStr());
    const XMLElement* plist = doc.FirstChildElement("plist");
    const XMLElement* root = plist ? plist->FirstChildElement("dict") : nullptr;
    if (!root) throw std::runtime_error(name + ": not a property list (no <plist><dict>)");

    ParsedSheet sheet;
    const XMLElement* frames = dictValue(root, "frames");
    // A property list without frames is a valid result, not an error: hasFrames stays false and
    // the other fields keep their defaults.
    if (!frames) return sheet;
    if (std::string(frames->Name()) != "dict")
        throw std::runtime_error(name + ": \"frames\" is not a dict");
    sheet.hasFrames = true;

    if (const XMLElement* meta = dictValue(root, "metadata")) {
        if (const XMLElement* f = dictValue(meta, "format")) sheet.format = f->IntText(0);
        sheet.textureFileName = textOf(dictValue(meta, "textureFileName"));
        sheet.filter = textOf(dictValue(meta, "filter"));
        int wh[2];
        // A missing or unreadable size leaves width and height at 0.
        if (parseInts(textOf(dictValue(meta, "size")), wh, 2)) {
            sheet.width = wh[0];
            sheet.height = wh[1];
        }
    }

    for (const XMLElement* k = frames->FirstChildElement("key"); k; k = k->NextSiblingElement("key")) {
        const std::string frameName = textOf(k);
        const XMLElement* d = k->NextSiblingElement();
        if (!d || std::string(d->Name()) != "dict")
            throw std::runtime_error(name + ": frame \"" + frameName + "\" has no dict");
        PlistFrame pf;
        int r[4];
        const XMLElement* fr = dictValue(d, "frame");
        // Accepts a second key for the rectangle; with neither present, textOf gives an empty
        // string and parseInts fails, which reports the frame.
        if (!fr) fr = dictValue(d, "textureRect");
        if (!parseInts(textOf(fr), r, 4))
            throw std::runtime_error(name + ": frame \"" + frameName + "\" has no valid rectangle");
        pf.x = r[0];
        pf.y = r[1];
        pf.width = r[2];
        pf.height = r[3];
        const XMLElement* rot = dictValue(d, "rotated");
        if (!rot) rot = dictValue(d, "textureRotated");
        // Property-list booleans are carried by the element's name, not by its text.
        pf.rotated = rot && std::string(rot->Name()) == "true";
        int wh[2];
        if (parseInts(textOf(dictValue(d, "sourceSize")), wh, 2)) {
            pf.sourceWidth = wh[0];
            pf.sourceHeight = wh[1];
        }
        // A repeated frame name overwrites the earlier entry.
        sheet.frames[frameName] = pf;
    }
    return sheet;
}

} // namespace vkc
