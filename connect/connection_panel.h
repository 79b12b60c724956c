// CONNECTION_PANEL: the strip at the top of the main window through which the user picks the
// instrument's port: one toggle per known port (at most 12), "Exit", the connection status and
// identification line, and a plug icon (green while connected: click to disconnect; pulsing red
// while disconnected: click for the port selection dialog). It turns clicks into the settings
// "user_connect_port" and "user_disconnect_port" and connects by itself to the port the user
// chose last. The connection itself (port, hardware thread, queues) is the CONNECTION base.
//
// Main thread only, during the frame pass; the hardware thread reaches only the CONNECTION
// part (see connection.h).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "connect/connection.h"
#include "connect/reconnect_watch.h"
#include "framework/BV_controls.h"
#include "framework/BV_core.h"
#include "framework/BV_utils.h"
#include "window/gdifx.h"

class CONNECTION_PANEL : public virtual BV::BUTTON_SET, public CONNECTION {
public:
    static constexpr int MAX_PORT_BUTTONS = 12;
    static constexpr int DIALOG_ITEM_LENGTH = 127;
    static constexpr uint32_t DEFAULT_FILL_COLOUR = 0xFF323F72;
    static constexpr uint32_t DEFAULT_TEXT_COLOUR = 0xFFFFFFFF;
    static constexpr uint32_t DEFAULT_BORDER_COLOUR = 0xFFADB3DA;

    // The port selection: the entries' texts; returns the chosen index, or -1 for Cancel.
    // The default is the window layer's modal choice dialog.
    using PORT_DIALOG = std::function<int(const char *const *items, int count)>;
    // The port selection with the line of the port (PORT_SELECTION's form): true on Connect,
    // the fields then hold the choice. The default is the window layer's form dialog; a
    // PORT_DIALOG given replaces it, and in IP mode the window layer's choice dialog does
    // (the port alone is chosen then).
    using PORT_FORM_DIALOG = std::function<bool(std::vector<OSW::FORM_FIELD> &fields, const OSW::FORM_FOLLOWER &follow)>;

    CONNECTION_PANEL(std::unique_ptr<COMPORT> port, const DEVICE_CATALOG *devices,
                     PROGRAM_OPTIONS &options = program_options(), GLOBAL_SETTINGS &settings = global_settings());
    ~CONNECTION_PANEL() override;

    bool on_l_click_at(MSG &msg, int x, int y) override;
    bool on_l_release_at(MSG &msg, int x, int y) override;
    // The per-frame update: draws the strip, acts on its clicks and connects or disconnects.
    bool draw_all() override;

    using BV::BUTTON_SET::layout;
    virtual void release_layout();
    // Lays the strip out at (x, y) of parent and moves x past it.
    virtual void layout(PANE *parent, int &x, int &y);

    void set_port_dialog(PORT_DIALOG dialog);

    // Automatic reconnection (connection_panel_reconnect.cpp): with the "reconnect" option or
    // setting, a lost port is waited for instead of being recorded as a user disconnect.
    bool waiting_for_port() const { return reconnect_.waiting(); }
    // Ends the waiting, and a reconnection attempt under way, as a user disconnect from the
    // port; false when no port was waited for.
    bool stop_waiting();
    // A connected port that disappears from the enumeration is waited for too.
    void remove_record(PORT_RECORD *record) override;
    void set_port_form_dialog(PORT_FORM_DIALOG dialog);
    int32_t exit_uid() const { return exit_uid_; }
    int button_count() const { return button_count_; }
    PANE *panel_pane() const { return panel_pane_; }
    PANE *button_pane() const { return button_pane_; }

    uint32_t fill_colour = DEFAULT_FILL_COLOUR;
    uint32_t text_colour = DEFAULT_TEXT_COLOUR;
    uint32_t border_colour = DEFAULT_BORDER_COLOUR;
    // Bytes moved by the running firmware operation, shown instead of everything else while
    // firmware_operations is above 0 (the library runner updates it).
    int32_t bytes_transferred = 0;

private:
    struct GEOMETRY {
        int nominal = 0;       // N: the label font's nominal size
        int em = 0;            // E: its em height
        int buttons_width = 0; // B
        int top = 0;           // e: where the button row starts
        int right = 0;         // Wb
    };

    bool take_click();
    void draw_hint();
    int32_t update_plug(bool clicked, bool &request, std::string &status);
    int32_t run_port_dialog();
    int32_t run_port_form_dialog();
    void draw_modem_lines();
    int32_t update_port_buttons(bool &request);
    void decide(bool request, int32_t wanted);
    void give_up_automatic_connection();
    void complete_attempt();
    void set_input_panes();
    bool reconnect_enabled() const;
    bool wait_for_lost_port();
    void start_waiting();
    void follow_lost_port();
    PORT_RECORD *returned_record();
    void reconnection_ended(ATTEMPT result);
    void note_connected_port();

    BV::FONT label_font_;
    BV::FONT hint_font_;
    BV::FONT button_font_;
    HSVG plug_connect_;
    HSVG plug_disconnect_;
    BV::MSG_QUEUE own_queue_;
    PANE *panel_pane_ = nullptr;
    PANE *button_pane_ = nullptr;
    int button_count_ = 0;
    int32_t exit_uid_ = 99;
    GEOMETRY geometry_;
    PORT_DIALOG port_dialog_;
    RECONNECT_WATCH reconnect_;
    PORT_FORM_DIALOG port_form_dialog_;
};
