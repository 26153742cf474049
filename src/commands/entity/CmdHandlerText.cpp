// Handlers of the text commands: scenario lines, text tables, textboxes and their style,
// appearance, reading modes and layout, and the backlog.

#include "commands/HandlerStubs.h"
#include "commands/script/CmdHandlerScript.h"
#include "core/CoreHelper.h"

namespace krw {

// Reading goes back to normal: neither skipping nor automatic.
CommandResult NCommands::Execute_textReadNormal(const ParseInfo&)
{
    if (!CoreHelper::CoreVars().gameplaymode)
        return CMD_PLAY_MODE_ONLY;
    ResetTextReadMethodToNormal();
    return CMD_OK;
}

// A command without behaviour: it stays in the table and says so.
CommandResult NCommands::Execute_textItalic(const ParseInfo&) { return CMD_NOT_IMPLEMENTED; }

// A command without behaviour: it stays in the table and says so.
CommandResult NCommands::Execute_textUnderline(const ParseInfo&) { return CMD_NOT_IMPLEMENTED; }

// A command without behaviour: it stays in the table and says so.
CommandResult NCommands::Execute_textStrike(const ParseInfo&) { return CMD_NOT_IMPLEMENTED; }

KRW_COMMAND_PENDING(textFont)
KRW_COMMAND_PENDING(textSize)
KRW_COMMAND_PENDING(textLineSize)
KRW_COMMAND_PENDING(textColour)
KRW_COMMAND_PENDING(textColourSkippable)
KRW_COMMAND_PENDING(textSpeed)
KRW_COMMAND_PENDING(textBold)
KRW_COMMAND_PENDING(textShadow)
KRW_COMMAND_PENDING(textWordWrap)
KRW_COMMAND_PENDING(textAutoIndent)
KRW_COMMAND_PENDING(textIndent)
KRW_COMMAND_PENDING(textDisallowStart)
KRW_COMMAND_PENDING(textDisallowEnd)
KRW_COMMAND_PENDING(textExtraSpacing)
KRW_COMMAND_PENDING(textDir)
KRW_COMMAND_PENDING(textAlignment)
KRW_COMMAND_PENDING(textboxSkin)
KRW_COMMAND_PENDING(textWaitIcon)
KRW_COMMAND_PENDING(textFlowEffect)
KRW_COMMAND_PENDING(textRedisplay)
KRW_COMMAND_PENDING(textRepeat)
KRW_COMMAND_PENDING(textReadAlpha)
KRW_COMMAND_PENDING(textReadVersion)
KRW_COMMAND_PENDING(textReadSkip)
KRW_COMMAND_PENDING(textReadAuto)
KRW_COMMAND_PENDING(textReadNormalForce)
KRW_COMMAND_PENDING(textSkipMode)
KRW_COMMAND_PENDING(restoreReadOnContinue)

} // namespace krw
