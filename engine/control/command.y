/* The command grammar: one command per line, each line one queue entry. */
%code requires {
#include "engine/control/input.h"
typedef void* yyscan_t;
}

%code {
#include "engine/board/board.h"
#include "engine/control/print.h"
#include "engine/control/state.h"

#include <cstring>

int yylex(TokenValue* value, yyscan_t scanner);
InputState* yyget_extra(yyscan_t scanner);
void yyerror(yyscan_t scanner, const char* message);

namespace {

CommandEntry& entry_of(yyscan_t scanner)
{
    return yyget_extra(scanner)->entry;
}

void set_text(CommandEntry& entry, const char* text)
{
    std::strncpy(entry.text, text, sizeof entry.text - 1);
    entry.text[sizeof entry.text - 1] = '\0';
}

// A rest-of-line text that did not fit is refused rather than cut: a cut
// file name would name a different file.
void set_text_or_refuse(yyscan_t scanner, uint16_t code, const TokenValue& value)
{
    CommandEntry& entry = entry_of(scanner);
    if (value.too_long) {
        report_parse_error(*yyget_extra(scanner), "text too long");
        return;
    }
    entry.code = code;
    set_text(entry, value.text);
}

void user_move(yyscan_t scanner, const TokenValue& value)
{
    CommandEntry& entry = entry_of(scanner);
    entry.code = cmd_usermove;
    set_text(entry, value.text);
    // The board's reader decides what names a move ("a8a8" names none).
    const EngineMove move = parse_coordinate_move(value.text);
    entry.move = static_cast<int32_t>(move);
    entry.arg[0] = move == no_move ? -1 : 0;
}

void one_number(yyscan_t scanner, uint16_t code, int32_t number)
{
    CommandEntry& entry = entry_of(scanner);
    entry.code = code;
    entry.arg[0] = number;
}

void code_only(yyscan_t scanner, uint16_t code)
{
    entry_of(scanner).code = code;
}

void level(yyscan_t scanner, int32_t first, int32_t second, int32_t third)
{
    CommandEntry& entry = entry_of(scanner);
    entry.code = cmd_level;
    entry.arg[0] = first;
    entry.arg[1] = second;
    entry.arg[2] = third;
}

} // namespace
}

%define api.pure full
%define parse.error verbose
%define api.value.type {TokenValue}
%lex-param {yyscan_t scanner}
%parse-param {yyscan_t scanner}

%token YYEOF 0 "$end"
%token CMDMOVE SQUARE CASTLERIGHT
%token CMDACCEPTED CMDANALYZE CMDATOMIC CMDBENCH CMDBK CMDBLACK CMDBUGHOUSE
%token CMDCASTLE CMDCOLORS CMDCOMPUTER CMDCRAZYHOUSE CMDDEBQ CMDDEPTH CMDDONE
%token CMDDRAW CMDEASY CMDEDIT CMDEP CMDEXIT CMDFISCHERANDOM CMDFORCE CMDFRITZ
%token CMDGIVEAWAY CMDGO CMDHARD CMDHASH CMDHELP CMDHINT CMDICS CMDKRIEGSPIEL
%token CMDLEARN CMDLEVEL CMDLOSERS CMDMYNAME CMDNAME CMDNEW CMDNOCASTLE
%token CMDNOPOST CMDNORMAL CMDOFF CMDON CMDPAUSE CMDPING CMDPLAYOTHER CMDPONDER
%token CMDPOST CMDPROTOVER CMDQUIT CMDRANDOM CMDRATING CMDREJECTED CMDREMOVE
%token CMDRESET CMDRESULT CMDRESUME CMDREUSE CMDSAN CMDSAVE CMDSD CMDSETBOARD
%token CMDSHASH CMDSIGINT CMDSIGTERM CMDST CMDSUICIDE CMDTEST CMDTESTPOS CMDTIME
%token CMDTWOKINGS CMDUCI CMDUNDO CMDUSERMOVE CMDVARIANT CMDVARIANTS CMDWHITE
%token CMDWILDCASTLE CMDXBOARD
%token CMDOTIME CMDMOVENOW CMDEDITCHANGE CMDDISPLAY CMDEDITCLEAR CMDDOT
%token CMDWON CMDLOST CMDREMIS CMDEDITPIECE CMDCLEARPIECE CMD3CHECK
%token CMDUNKNOWN NUMBER TIME FEN STRING ENDL KCASTLE QCASTLE

%%

commands: command
        | commands command
        ;

command: rawcommand ENDL
           {
               yyerrok;
               // Only a quit that was queued as one stops the reading.
               if (finish_line(*yyget_extra(scanner)) == cmd_quit) {
                   yyget_extra(scanner)->quit_read = true;
                   YYACCEPT;
               }
           }
       | ENDL
           {
               yyerrok;
               finish_line(*yyget_extra(scanner));
           }
       | error ENDL
           {
               // Recovery must not swallow the report of the next bad line.
               yyerrok;
               entry_of(scanner).code = cmd_error;
               finish_line(*yyget_extra(scanner));
           }
       ;

rawcommand: CMDXBOARD                { code_only(scanner, cmd_xboard); }
          | CMDPROTOVER NUMBER
              {
                  one_number(scanner, cmd_protover, $2.number);
                  // The interface waits for this before it sends anything
                  // else, so it cannot wait for the main thread.
                  print_out(out_protocol, 1, 0, "\nfeature done=0\n");
              }
          | CMDACCEPTED feature      { one_number(scanner, cmd_accepted, $2.number); }
          | CMDREJECTED feature      { one_number(scanner, cmd_rejected, $2.number); }
          | CMDVARIANT variant       { one_number(scanner, cmd_variant, $2.number); }
          | CMDQUIT                  { code_only(scanner, cmd_quit); }
          | CMDRANDOM                { code_only(scanner, cmd_random); }
          | CMDFORCE                 { code_only(scanner, cmd_force); }
          | CMDOFF                   { code_only(scanner, cmd_force); }
          | CMDGO                    { code_only(scanner, cmd_go); }
          | CMDON                    { code_only(scanner, cmd_go); }
          | CMDDEBQ                  { code_only(scanner, cmd_debq); }
          | CMDNEW                   { code_only(scanner, cmd_new); }
          | CMDPLAYOTHER             { code_only(scanner, cmd_playother); }
          | CMDWHITE                 { code_only(scanner, cmd_white); }
          | CMDBLACK                 { code_only(scanner, cmd_black); }
          | CMDLEVEL period          { level(scanner, $2.number, $2.number, $2.number); }
          | CMDLEVEL period period   { level(scanner, $2.number, $3.number, $3.number); }
          | CMDLEVEL period period period { level(scanner, $2.number, $3.number, $4.number); }
          | CMDST NUMBER             { one_number(scanner, cmd_st, $2.number); }
          | CMDSD NUMBER             { one_number(scanner, cmd_sd, $2.number); }
          | CMDDEPTH NUMBER          { one_number(scanner, cmd_sd, $2.number); }
          | CMDTIME NUMBER           { one_number(scanner, cmd_time, $2.number); }
          | CMDOTIME NUMBER          { one_number(scanner, cmd_otime, $2.number); }
          | CMDMOVE                  { user_move(scanner, $1); }
          | CMDUSERMOVE CMDMOVE      { user_move(scanner, $2); }
          | castling
              {
                  // Castling is only understood as the king's move.
                  CommandEntry& entry = entry_of(scanner);
                  entry.code = cmd_usermove;
                  set_text(entry, $1.text);
                  entry.arg[0] = -1;
              }
          | CMDMOVENOW               { code_only(scanner, cmd_movenow); }
          | CMDPING NUMBER           { one_number(scanner, cmd_ping, $2.number); }
          | CMDDRAW                  { code_only(scanner, cmd_draw); }
          | CMDRESULT result         { one_number(scanner, cmd_result, $2.number); }
          | CMDSETBOARD FEN
              {
                  CommandEntry& entry = entry_of(scanner);
                  if ($2.too_long) {
                      entry.code = cmd_error;
                      set_text(entry, "Fen string has illegal format\n");
                  } else {
                      entry.code = cmd_setboard;
                      set_text(entry, $2.text);
                  }
              }
          | CMDSETBOARD error
              {
                  CommandEntry& entry = entry_of(scanner);
                  entry.code = cmd_error;
                  set_text(entry, "Fen string has illegal format\n");
              }
          | CMDEDIT                  { code_only(scanner, cmd_edit); }
          | CMDEDITCHANGE            { code_only(scanner, cmd_editchange); }
          | CMDEDITPIECE
              {
                  CommandEntry& entry = entry_of(scanner);
                  entry.code = cmd_editpiece;
                  entry.arg[0] = fen_piece($1.text[0]);
                  entry.arg[1] = square_of_text($1.text + 1);
              }
          | CMDCLEARPIECE            { one_number(scanner, cmd_clearpiece, $1.number); }
          | CMDEDITCLEAR             { code_only(scanner, cmd_editclear); }
          | CMDDOT                   { code_only(scanner, cmd_dot); }
          | CMDHINT                  { code_only(scanner, cmd_hint); }
          | CMDBK                    { code_only(scanner, cmd_bk); }
          | CMDUNDO                  { code_only(scanner, cmd_undo); }
          | CMDREMOVE                { code_only(scanner, cmd_remove); }
          | CMDHARD                  { code_only(scanner, cmd_hard); }
          | CMDEASY                  { code_only(scanner, cmd_easy); }
          | CMDPOST                  { code_only(scanner, cmd_post); }
          | CMDNOPOST                { code_only(scanner, cmd_nopost); }
          | CMDANALYZE               { code_only(scanner, cmd_analyze); }
          | CMDNAME STRING           { set_text_or_refuse(scanner, cmd_name, $2); }
          | CMDRATING NUMBER NUMBER
              {
                  CommandEntry& entry = entry_of(scanner);
                  entry.code = cmd_rating;
                  entry.arg[0] = $2.number;
                  entry.arg[1] = $3.number;
              }
          | CMDICS STRING            { set_text_or_refuse(scanner, cmd_ics, $2); }
          | CMDCOMPUTER              { code_only(scanner, cmd_computer); }
          | CMDPAUSE                 { code_only(scanner, cmd_pause); }
          | CMDRESUME                { code_only(scanner, cmd_resume); }
          | CMDFRITZ                 { code_only(scanner, cmd_fritz); }
          | CMDPONDER CMDMOVE
              {
                  // The root moves belong to the main thread: the dispatcher
                  // looks the text up there. Until then it counts as not found.
                  CommandEntry& entry = entry_of(scanner);
                  entry.code = cmd_ponder;
                  set_text(entry, $2.text);
                  entry.move = static_cast<int32_t>(parse_coordinate_move($2.text));
                  entry.arg[0] = -1;
                  entry.arg[1] = -1;
              }
          | CMDCASTLE CASTLERIGHT    { one_number(scanner, cmd_castle, $2.number); }
          | CMDEP SQUARE             { one_number(scanner, cmd_ep, $2.number); }
          | CMDRESET                 { code_only(scanner, cmd_reset); }
          | CMDSAVE STRING           { set_text_or_refuse(scanner, cmd_save, $2); }
          | CMDTEST NUMBER STRING
              {
                  set_text_or_refuse(scanner, cmd_test, $3);
                  if (entry_of(scanner).code == cmd_test)
                      entry_of(scanner).arg[0] = $2.number;
              }
          | CMDTESTPOS               { code_only(scanner, cmd_testpos); }
          | CMDDISPLAY               { code_only(scanner, cmd_display); }
          | CMDHELP                  { code_only(scanner, cmd_help); }
          | CMDBENCH NUMBER          { one_number(scanner, cmd_bench, $2.number); }
          | CMDLEARN NUMBER          { one_number(scanner, cmd_learn, $2.number); }
          | CMDUCI                   { code_only(scanner, cmd_uci); }
          | CMDHASH NUMBER           { one_number(scanner, cmd_hash, $2.number); }
          | CMDSHASH NUMBER          { one_number(scanner, cmd_shash, $2.number); }
          | CMDEXIT                  { code_only(scanner, cmd_exit); }
          ;

castling: KCASTLE | QCASTLE ;

period: NUMBER time NUMBER
          { $$.number = pack_time_control($2.number, $1.number, $3.number); }
      ;

time: NUMBER    { $$.number = $1.number > INT32_MAX / 60 ? INT32_MAX : $1.number * 60; }
    | TIME      { $$.number = $1.number; }
    ;

result: CMDWON     { $$.number = result_white_wins; }
      | CMDREMIS   { $$.number = result_draw; }
      | CMDLOST    { $$.number = result_black_wins; }
      | CMDUNKNOWN { $$.number = result_unknown; }
      ;

feature: CMDPING      { $$.number = 1; }
       | CMDSETBOARD  { $$.number = 2; }
       | CMDPLAYOTHER { $$.number = 3; }
       | CMDSAN       { $$.number = 4; }
       | CMDUSERMOVE  { $$.number = 5; }
       | CMDTIME      { $$.number = 6; }
       | CMDDRAW      { $$.number = 7; }
       | CMDSIGINT    { $$.number = 8; }
       | CMDSIGTERM   { $$.number = 9; }
       | CMDREUSE     { $$.number = 10; }
       | CMDANALYZE   { $$.number = 11; }
       | CMDMYNAME    { $$.number = 12; }
       | CMDVARIANTS  { $$.number = 13; }
       | CMDCOLORS    { $$.number = 14; }
       | CMDICS       { $$.number = 15; }
       | CMDNAME      { $$.number = 16; }
       | CMDPAUSE     { $$.number = 17; }
       | CMDDONE      { $$.number = 18; }
       ;

variant: CMDNORMAL        { $$.number = 0; }
       | CMDWILDCASTLE    { $$.number = 1; }
       | CMDNOCASTLE      { $$.number = 2; }
       | CMDFISCHERANDOM  { $$.number = 3; }
       | CMDBUGHOUSE      { $$.number = 4; }
       | CMDCRAZYHOUSE    { $$.number = 5; }
       | CMDLOSERS        { $$.number = 6; }
       | CMDSUICIDE       { $$.number = 7; }
       | CMDGIVEAWAY      { $$.number = 8; }
       | CMDTWOKINGS      { $$.number = 9; }
       | CMDKRIEGSPIEL    { $$.number = 10; }
       | CMDATOMIC        { $$.number = 11; }
       | CMD3CHECK        { $$.number = 12; }
       | CMDUNKNOWN       { $$.number = 99; }
       ;

%%

void yyerror(yyscan_t scanner, const char* message)
{
    report_parse_error(*yyget_extra(scanner), message);
}
