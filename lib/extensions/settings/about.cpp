/*
 * Gathers the logo path, version and licence text into a request and opens the about window from a
 * constructor; whether it opened is left in a flag, which the effect turns into a message on
 * failure.
 */
#include "lib/extensions/settings/about.h"

#include "lib/gui/small_window_requests.h"
#include "lib/i18n.h"
#include "lib/utils/paths.h"
#include "lib/version.h"
#include "lib/window_module.h"

namespace korvanell {

AboutKorvanellApp::AboutKorvanellApp() {
    AboutRequest request;
    request.logo_file = (get_resource_dir("icons") / "korvanell_colour_logo.png").string();
    request.version = get_korvanell_version();
    request.license = get_korvanell_license();
    shown = open_window(ABOUT_WINDOW, request);
}

void About::effect() {
    if (!AboutKorvanellApp().shown) {
        host::errormsg(_("The about window needs a display; none is available here."));
    }
}

}  // namespace korvanell
