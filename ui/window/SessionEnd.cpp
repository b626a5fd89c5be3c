/*
 * Runs the answer's functions for the two session-end messages; a session that goes on (wParam
 * FALSE) runs nothing but still counts as answered.
 */
#include "window/SessionEnd.h"

bool AnswerSessionEnd(const TSessionEndAnswer& answer, UINT message, WPARAM wParam, LRESULT& result)
{
    switch (message) {
    case WM_QUERYENDSESSION: result = !answer.MayEnd || answer.MayEnd() ? TRUE : FALSE; return true;
    case WM_ENDSESSION:
        if (wParam && answer.Ends)
            answer.Ends();
        result = 0;
        return true;
    default: return false;
    }
}
