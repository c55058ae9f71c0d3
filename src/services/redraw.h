// Redrawing after the terminal changed size.
#pragma once

using RedrawFn = void (*)();
// The full redraw of what is on display; a screen (or a prompt over it) sets its own when it
// starts and puts the returned previous one back when it ends.
RedrawFn SetScreenRedraw(RedrawFn redraw);
RedrawFn CurrentScreenRedraw();
// Takes the new size (at most 80 x 60) and redraws, as after a video-mode change.
void HandleResize();
