#pragma once
// The code editor page's colours: the editor's own theme to start from and the colours that
// override it, keyed as the editor names them. Made from the application's palette, so the editor
// matches the rest of the workbench in light and dark appearance.
#include <map>
#include <string>
#include <string_view>

struct CodeEditorTheme {
    // The application's colours, each normally "#rrggbb".
    struct Palette {
        std::string surface;  // the editor's background
        std::string chrome;   // bars and quiet highlights
        std::string card;     // floating widgets
        std::string ink;      // main text
        std::string inkSecondary;
        std::string inkMuted;
        std::string inkDim;
        std::string line;      // borders and guides
        std::string lineGrid;  // fainter guides
        std::string accent;    // selection and focus
        std::string inserted;
        std::string removed;

        // A fixed light palette for previews.
        static Palette sample();

        bool operator==(const Palette&) const = default;
    };

    std::string base;                           // "vs" or "vs-dark"
    std::map<std::string, std::string> colors;  // colour key to colour text

    // The editor's light or dark theme with the palette's colours over it. A translucent key takes
    // its colour with two digits of opacity added, which only a "#rrggbb" colour can take; a
    // colour that is not "#" and six or eight hexadecimal digits leaves its keys out.
    static CodeEditorTheme make(bool dark, const Palette& palette);

    // "#" with six or eight hexadecimal digits.
    static bool isHex(std::string_view text);

    bool operator==(const CodeEditorTheme&) const = default;
};
