// The message table of the event source TELMORA, German and English, kept in a section
// of its own so that the event log reads it from the file without loading it.
#include "platform/message_table.h"

// Builds one entry. The line end is joined on by literal concatenation, so text has to be a string
// literal, and each message ends in CR LF without its row spelling that out.
#define MESSAGE(id, lang, text) {id, lang, 0, text "\r\n"}

// Each id has a German and an English row, and a new message needs both under the same id. Ids 1
// to 4 are the categories and must match kCategoryCount in event_source.cpp, which registers this
// library as the category file too. The top two bits of an event id give its severity: 0x400203E8
// is information, 0x800203F3 a warning and 0xC00203F2 an error, with the low 16 bits as the number
// (0x3E8 is 1000). The used attribute keeps the array in the binary though no code here refers to
// it.
__attribute__((section(ORVA_MESSAGE_TABLE_SECTION), used)) const MessageTableEntry kHestivaMessages[] = {
    // Categories.
    MESSAGE(1, MessageLanguageGerman, "Server"),
    MESSAGE(1, MessageLanguageEnglish, "Server"),
    MESSAGE(2, MessageLanguageGerman, "Watch"),
    MESSAGE(2, MessageLanguageEnglish, "Watch"),
    MESSAGE(3, MessageLanguageGerman, "Client"),
    MESSAGE(3, MessageLanguageEnglish, "Client"),
    MESSAGE(4, MessageLanguageGerman, "Allgemein"),
    MESSAGE(4, MessageLanguageEnglish, "Generic"),
    // Events.
    MESSAGE(0x400203E8, MessageLanguageGerman, "Der Dienst ORVAWatch wurde gestartet."),
    MESSAGE(0x400203E8, MessageLanguageEnglish, "The ORVAWatch service was started."),
    MESSAGE(0x400203E9, MessageLanguageGerman, "Der Dienst ORVAWatch wurde beendet."),
    MESSAGE(0x400203E9, MessageLanguageEnglish, "The ORVAWatch service was stopped."),
    MESSAGE(0x400203EA, MessageLanguageGerman, "Der ORVA-Server wurde gestartet:%1"),
    MESSAGE(0x400203EA, MessageLanguageEnglish, "The ORVA server was started:%1"),
    MESSAGE(0x400203EB, MessageLanguageGerman, "Der ORVA-Server wurde beendet."),
    MESSAGE(0x400203EB, MessageLanguageEnglish, "The ORVA server was stopped."),
    MESSAGE(0x400203EC, MessageLanguageGerman, "Der ORVA-Server wurde beendet um neu gestartet zu werden."),
    MESSAGE(0x400203EC, MessageLanguageEnglish, "The ORVA server was stopped for restart."),
    MESSAGE(0xC00203F2, MessageLanguageGerman,
            "Der Start eines Prozesses im Kontext eines anderen Benutzers ist fehlgeschlagen: %1"),
    MESSAGE(0xC00203F2, MessageLanguageEnglish,
            "Creation of a process in the context of another user has failed: %1"),
    MESSAGE(0x800203F3, MessageLanguageGerman, "Eine Anmeldung mit den angegebenen Benutzerdaten ist gescheitert: %1"),
    MESSAGE(0x800203F3, MessageLanguageEnglish, "A login with the given user data has failed: %1"),
    MESSAGE(0xC00203F5, MessageLanguageGerman, "Fehler beim Schreiben der Logdatei:%1"),
    MESSAGE(0xC00203F5, MessageLanguageEnglish, "Error writing logfile:%1"),
};
