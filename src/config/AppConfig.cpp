#include "config/AppConfig.h"

#include "config/TextNumbers.h"
#include "config/XmlNames.h"

#include <pugixml.hpp>

#include <mutex>

AppConfig::AppConfig() {
    // Joining copies the content of a member that is already in the group;
    // the settings start from their own initial content instead.
    std::scoped_lock guard(usbInfo.Lock(), funcKeys.Lock(), combKeys.Lock());
    usbInfo.Assign(nullptr, 1, false);
    funcKeys.Assign(nullptr, 0, false);
    combKeys.Assign(nullptr, 0, false);
}

// Moves a parsed config.xml into the model. The file is edited by hand, so
// names are matched without regard to ASCII letter case, and whatever is
// missing or does not read as a number becomes 0 or empty.
class ConfigDocumentReader {
public:
    static void Read(AppConfig& config, const pugi::xml_document& document) {
        const pugi::xml_node local = TopLevelElement(document, "local");
        const pugi::xml_node usb = TopLevelElement(document, "usb");
        const pugi::xml_node funkey = TopLevelElement(document, "funkey");
        const pugi::xml_node combkey = TopLevelElement(document, "combkey");

        {
            std::lock_guard guard(config.language_.Lock());
            config.language_.Current() = AttributeText(local, "language");
        }
        {
            std::lock_guard guard(config.usbInfo.Lock());
            UsbInfo& usbInfo = config.usbInfo.Current();
            usbInfo.vid = textnumbers::ParseHex32(AttributeNamed(usb, "vid").value());
            usbInfo.pid = textnumbers::ParseHex32(AttributeNamed(usb, "pid").value());
            usbInfo.interface = textnumbers::ParseHex32(AttributeNamed(usb, "interface").value());
            usbInfo.subdevice = textnumbers::ParseHex32(AttributeNamed(usb, "subdevice").value());
        }
        // The lists are collected first and stored at once: appending one by one
        // would copy the whole list for every entry.
        std::vector<MacroFuncKey> funcKeys;
        for (const pugi::xml_node child : funkey.children()) {
            std::wstring name = AttributeText(child, "name");
            if (name.empty()) continue;
            funcKeys.push_back(MacroFuncKey{std::move(name),
                                            textnumbers::ParseUnsigned32(AttributeNamed(child, "code").value()),
                                            AttributeText(child, "path"), AttributeText(child, "argm")});
        }
        std::vector<MacroCombKey> combKeys;
        for (const pugi::xml_node child : combkey.children())
            combKeys.push_back(
                MacroCombKey{AttributeText(child, "name"), PairList(AttributeNamed(child, "code").value())});
        {
            std::lock_guard guard(config.funcKeys.Lock());
            config.funcKeys.Assign(funcKeys.data(), static_cast<uint32_t>(funcKeys.size()), false);
        }
        {
            std::lock_guard guard(config.combKeys.Lock());
            config.combKeys.Assign(combKeys.data(), static_cast<uint32_t>(combKeys.size()), false);
        }
    }

private:
    // Cuts text at separator; runs of separators count as one, so no piece is empty.
    static std::vector<std::string> Pieces(const std::string& text, char separator) {
        std::vector<std::string> pieces;
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find(separator, start);
            if (end == std::string::npos) end = text.size();
            if (end > start) pieces.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        return pieces;
    }

    // "17:1,65" -> (17, 1), (65, 0). Only the space character is removed, other
    // white space stays part of the numbers. A piece made of colons alone holds
    // no key code and is left out.
    static std::vector<std::pair<int32_t, int32_t>> PairList(const char* text) {
        std::string compact;
        for (const char* c = text; *c; ++c)
            if (*c != ' ') compact.push_back(*c);
        std::vector<std::pair<int32_t, int32_t>> pairs;
        for (const std::string& piece : Pieces(compact, ',')) {
            const std::vector<std::string> parts = Pieces(piece, ':');
            if (parts.empty()) continue;
            pairs.emplace_back(textnumbers::ParseSigned32(parts[0].c_str()),
                               parts.size() > 1 ? textnumbers::ParseSigned32(parts[1].c_str()) : 0);
        }
        return pairs;
    }
};

void LoadConfig(AppConfig& config, const std::string& path) {
    pugi::xml_document document;
    if (LoadXmlFile(document, path).status != pugi::status_ok) return;
    ConfigDocumentReader::Read(config, document);
}

void LoadConfigText(AppConfig& config, std::string_view bytes) {
    pugi::xml_document document;
    if (document.load_buffer(bytes.data(), bytes.size(), pugi::parse_default, pugi::encoding_auto).status !=
        pugi::status_ok)
        return;
    ConfigDocumentReader::Read(config, document);
}
