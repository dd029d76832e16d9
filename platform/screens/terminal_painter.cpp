#include "platform/screens/terminal_painter.h"
#include <pthread.h>
#include <signal.h>
#include <unistd.h>
#include <cstdlib>
#include "platform/loading/chafa_library.h"
#include "platform/console/terminal_query.h"

extern char** environ;

namespace {

// How long a terminal may take to say whether it draws sixel images.
constexpr int attributes_patience_ms = 1000;

ChafaTermInfo* term_info = nullptr;

// libchafa draws with worker threads of its own, which start with the signal mask
// of the thread that made them. Made with every signal held, they never take one:
// a resize or Ctrl-Z must reach the thread that waits for keys, whose wait it cuts short.
class signals_held {
public:
    signals_held()
    {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &before_);
    }
    ~signals_held() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
    signals_held(const signals_held&) = delete;
    signals_held& operator=(const signals_held&) = delete;

private:
    sigset_t before_{};
};
terminal_protocol protocol = terminal_protocol::colours_256;

bool has(ChafaTermSeq seq) { return chafa_term_info_have_seq(term_info, seq) != FALSE; }

terminal_protocol detect_protocol()
{
    if (has(CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1))
        return terminal_protocol::kitty;
    if (has(CHAFA_TERM_SEQ_BEGIN_ITERM2_IMAGE))
        return terminal_protocol::iterm2;
    if (has(CHAFA_TERM_SEQ_BEGIN_SIXELS))
        return terminal_protocol::sixel;
    // The terminal's name does not promise pictures; it may still draw sixels.
    if (isatty(STDIN_FILENO) && terminal_answers_sixel(STDIN_FILENO, STDOUT_FILENO, attributes_patience_ms)) {
        chafa_term_info_set_seq(term_info, CHAFA_TERM_SEQ_BEGIN_SIXELS, "\x1bP%1;%2;%3q", nullptr);
        chafa_term_info_set_seq(term_info, CHAFA_TERM_SEQ_END_SIXELS, "\x1b\\", nullptr);
        return terminal_protocol::sixel;
    }
    if (has(CHAFA_TERM_SEQ_SET_COLOR_FGBG_DIRECT))
        return terminal_protocol::truecolour;
    // tmux takes 24-bit colours whatever its TERM says, and brings them down
    // itself to what the terminal it runs in can show.
    if (inside_tmux(std::getenv("TERM"), std::getenv("TMUX"))) {
        chafa_term_info_set_seq(term_info, CHAFA_TERM_SEQ_SET_COLOR_FG_DIRECT, "\x1b[38;2;%1;%2;%3m", nullptr);
        chafa_term_info_set_seq(term_info, CHAFA_TERM_SEQ_SET_COLOR_BG_DIRECT, "\x1b[48;2;%1;%2;%3m", nullptr);
        chafa_term_info_set_seq(term_info, CHAFA_TERM_SEQ_SET_COLOR_FGBG_DIRECT,
                                "\x1b[38;2;%1;%2;%3;48;2;%4;%5;%6m", nullptr);
        return terminal_protocol::truecolour;
    }
    if (has(CHAFA_TERM_SEQ_SET_COLOR_FGBG_256))
        return terminal_protocol::colours_256;
    return terminal_protocol::colours_16;
}

ChafaPixelMode pixel_mode()
{
    switch (protocol) {
    case terminal_protocol::kitty: return CHAFA_PIXEL_MODE_KITTY;
    case terminal_protocol::iterm2: return CHAFA_PIXEL_MODE_ITERM2;
    case terminal_protocol::sixel: return CHAFA_PIXEL_MODE_SIXELS;
    default: return CHAFA_PIXEL_MODE_SYMBOLS;
    }
}

ChafaCanvasMode canvas_mode()
{
    switch (protocol) {
    case terminal_protocol::colours_256: return CHAFA_CANVAS_MODE_INDEXED_240;  // the first 16 are themed
    case terminal_protocol::colours_16: return CHAFA_CANVAS_MODE_INDEXED_16;
    default: return CHAFA_CANVAS_MODE_TRUECOLOR;
    }
}

}  // namespace

bool painter_start()
{
    if (term_info)
        return true;
    {
        const signals_held held;
        if (!load_chafa())
            return false;
        term_info = chafa_term_db_detect(chafa_term_db_get_default(), environ);
        if (!term_info)
            return false;
    }
    protocol = detect_protocol();
    return true;
}

terminal_protocol painter_protocol() { return protocol; }

const char* painter_failure() { return chafa_load_error(); }

std::string painter_picture(const picture_layout& layout, const std::vector<uint8_t>& image)
{
    std::string text;
    const size_t image_bytes = static_cast<size_t>(layout.image_width) * static_cast<size_t>(layout.image_height) * 4;
    if (!term_info || image.size() != image_bytes)
        return text;
    const signals_held held;
    ChafaCanvasConfig* config = chafa_canvas_config_new();
    chafa_canvas_config_set_geometry(config, layout.columns, layout.rows);
    chafa_canvas_config_set_canvas_mode(config, canvas_mode());
    chafa_canvas_config_set_pixel_mode(config, pixel_mode());
    ChafaSymbolMap* symbols = nullptr;
    if (draws_pixels(protocol)) {
        chafa_canvas_config_set_cell_geometry(config, layout.cell_width, layout.cell_height);
    } else {
        // Upper and lower half blocks: two colours a cell, one above the other.
        symbols = chafa_symbol_map_new();
        chafa_symbol_map_add_by_tags(symbols, CHAFA_SYMBOL_TAG_VHALF);
        chafa_canvas_config_set_symbol_map(config, symbols);
    }
    if (ChafaCanvas* canvas = chafa_canvas_new(config)) {
        chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGBA8_UNASSOCIATED, image.data(), layout.image_width,
                                     layout.image_height, layout.image_width * 4);
        if (GString* printed = chafa_canvas_print(canvas, term_info)) {
            text.assign(printed->str, printed->len);
            chafa_library.string_free(printed, TRUE);
        }
        chafa_canvas_unref(canvas);
    }
    if (symbols)
        chafa_symbol_map_unref(symbols);
    chafa_canvas_config_unref(config);
    return text;
}
