/*
 * Keeps every text the user sees in four language slots and picks one slot by a language id. Make
 * and Same build a text, and JoinText glues two texts together slot by slot. The combined error
 * messages and the credits are built from smaller texts this way. SelectText maps Polish, Russian
 * and British ids to their own slots and sends every other id to the default slot. All the
 * constants are initialised dynamically before main runs, in the order they are declared here, and
 * the joined ones read texts declared above them.
 */
#include "kernel/text.h"

#include "platform/locale.h"

namespace Zorva {

// Atomic so that SelectText can read it on any thread while it is being changed. Its first value
// comes from the platform call during static initialisation.
std::atomic<std::uint16_t> LanguageId{Platform::UserLanguageId()};

// The parameters are taken by value, so a caller can move strings in and each slot is filled by
// moving.
LocalizedText LocalizedText::Make(std::u16string american, std::u16string british, std::u16string polish,
                                  std::u16string russian)
{
    LocalizedText t;
    t.slots[3] = american.empty() ? british : std::move(american);
    t.slots[0] = std::move(polish);
    t.slots[1] = std::move(russian);
    // Stays last because a moved-from string has an unspecified value, and an earlier line may
    // still need the British wording.
    t.slots[2] = std::move(british);
    return t;
}

// Used for texts that have one wording for every language; the same string is copied into all four
// slots.
LocalizedText LocalizedText::Same(const std::u16string& all)
{
    return LocalizedText{{all, all, all, all}};
}

// Returns a reference into `text`, so the caller must keep `text` alive while the reference is in
// use. LangAmerican has no case of its own and falls to the default slot together with every
// unknown id.
const std::u16string& SelectText(const LocalizedText& text, std::uint16_t language)
{
    switch (language) {
    case LangPolish:
        return text.slots[0];
    case LangRussian:
        return text.slots[1];
    case LangBritish:
        return text.slots[2];
    default:
        return text.slots[3];
    }
}

// Reads the current language once per call. Two calls can therefore return different languages if
// LanguageId changes between them.
const std::u16string& SelectText(const LocalizedText& text)
{
    return SelectText(text, LanguageId.load());
}

// Adds no separator. A line break between the parts must begin the second text, as it does in
// MsgReinstall and TeamName.
LocalizedText JoinText(const LocalizedText& first, const LocalizedText& second)
{
    LocalizedText t;
    for (size_t i = 0; i < t.slots.size(); ++i)
        t.slots[i] = first.slots[i] + second.slots[i];
    return t;
}

namespace Texts {
namespace {

// The same names line in all four languages. Its leading line break puts it under whatever role
// text it is joined to.
LocalizedText TeamName()
{
    return LocalizedText::Same(u"\nThe Glimmerpen team");
}

// The testers' credit has four name lines.
LocalizedText TesterNames()
{
    // The team line comes first, then three more lines. The American wording is empty, so the
    // default slot takes the British one.
    return JoinText(TeamName(),
                    LocalizedText::Make(u"", u"\nthe children of our families\nthe children of our friends\nthe children of our neighbours",
                                        u"\ndzieci z naszych rodzin\ndzieci naszych przyjaciół\ndzieci naszych sąsiadów",
                                        u"\nдети из наших семей\nдети наших друзей\nдети наших соседей"));
}

LocalizedText WithNames(const LocalizedText& role, const LocalizedText& names)
{
    // The role comes first. The names must start with a line break to get a line of their own.
    return JoinText(role, names);
}

} // namespace

const LocalizedText MsgUnexpectedError = LocalizedText::Make(u"", u"An unexpected error has occurred", u"Wystąpił nieprzewidziany błąd", u"Непредвиденная ошибка");
const LocalizedText MsgDataDisk = LocalizedText::Make(u"Failure accessing the data disk.", u"Failure to access the data disk.", u"Błąd dostępu do danych dyskowych.", u"Отсутствие доступа к данным диска.");
const LocalizedText MsgFileNotFound = LocalizedText::Make(u"", u"File not found.", u"Nie znaleziono pliku.", u"Файл не найден.");
const LocalizedText MsgFileDamaged = LocalizedText::Make(u"", u"The file is damaged.", u"Plik jest uszkodzony.", u"Файл поврежден.");
const LocalizedText MsgReinstall = LocalizedText::Make(u"", u"\nPlease re-install the program.", u"\nProszę ponownie zainstalować aplikację.", u"\nПожалуйста, переустановите программу.");
const LocalizedText MsgSoundCard = LocalizedText::Make(u"The sound card or its driver do not meet minimal software requirements.", u"Sound card or its driver do not meet minimal software requirements.", u"Karta dźwiękowa lub jej sterowniki nie spełniają minimalnych wymagań.", u"Звуковая карта или драйвер не отвечает минимальным требованиям.");
const LocalizedText MsgUpdateDriver = LocalizedText::Make(u"", u"\nPlease update your device driver.", u"\nProszę zaktualizować sterownik urządzenia.", u"\nОбновите свой драйвер устройства.");
// These three read MsgFileNotFound, MsgFileDamaged, MsgReinstall, MsgSoundCard and
// MsgUpdateDriver. Those are declared above in this file, so they are already initialised. Moving
// these lines above them would join texts that are not yet built.
const LocalizedText MsgFileNotFoundReinstall = JoinText(MsgFileNotFound, MsgReinstall);
const LocalizedText MsgFileDamagedReinstall = JoinText(MsgFileDamaged, MsgReinstall);
const LocalizedText MsgSoundCardUpdateDriver = JoinText(MsgSoundCard, MsgUpdateDriver);
const LocalizedText Msg3DSubsystem = LocalizedText::Make(u"", u"3D Subsystem Exception.\n", u"Wyjątek podsystemu 3D.", u"Отключение 3D подсистемы.");
const LocalizedText MsgEmptyValue = LocalizedText::Same(u"Empty value error");
const LocalizedText MsgInvalidCall = LocalizedText::Same(u"Invalid call error");
const LocalizedText MsgNotInitialized = LocalizedText::Same(u"An object not initialized.");
const LocalizedText MsgDatabaseMalformed = LocalizedText::Same(u"Database file is malformed");
const LocalizedText MsgCannotConvert = LocalizedText::Same(u"Can not convert an object, incorrect action");
const LocalizedText MsgComInitFailed = LocalizedText::Same(u"The COM initialization failed");
const LocalizedText TextAgeNote = LocalizedText::Make(u"Application for children aged 3 and above", u"Application for children age 3 and above", u"Aplikacja dla dzieci w wieku od lat trzech.", u"Программа для детей от 3 - х лет");
const LocalizedText TextWelcome = LocalizedText::Make(u"", u"Welcome", u"Serdecznie witamy", u"Сердечно приветствуем");
const LocalizedText TextConfiguration = LocalizedText::Make(u"", u"Configuration", u"Konfiguracja", u"Конфигурация");
const LocalizedText TextAboutAuthors = LocalizedText::Make(u"", u"About the Authors", u"O autorach", u"Об авторах");
const LocalizedText TextAboutApplication = LocalizedText::Make(u"", u"About the application", u"O programie", u"О программе");
const LocalizedText TextVersionLabel = LocalizedText::Make(u"", u"The application's version:\n", u"Wersja aplikacji:\n", u"Версия программы:\n");
const LocalizedText TextRightsReserved = LocalizedText::Make(u"", u"All Rights Reserved", u"Wszelkie prawa zastrzeżone", u"Все права защищены");
const LocalizedText TextEfficiency = LocalizedText::Make(u"", u"Efficiency", u"Wydajność", u"Эффективность");
const LocalizedText TextMedium = LocalizedText::Make(u"", u"Medium", u"Złoty Środek", u"Средний");
const LocalizedText TextQuality = LocalizedText::Make(u"", u"Quality", u"Jakość", u"Качество");
const LocalizedText TextAvailablePrinting = LocalizedText::Make(u"", u"Available printing", u"Drukowanie Dostępne", u"Доступная печать");
const LocalizedText TextLeaveApplication = LocalizedText::Make(u"", u"Leave the application", u"Wyjście z Programu", u"Выход");
const LocalizedText TextAvailableSettings = LocalizedText::Make(u"", u"Available Settings", u"Ustawienia Dostępne", u"Настройки");
const LocalizedText TextColouringPage = LocalizedText::Make(u"Coloring Page", u"Colouring Page", u"Kolorowanka", u"Раскраска");
const LocalizedText TextColours = LocalizedText::Make(u"Colors", u"Colours", u"Kolory", u"Краски");
const LocalizedText TextOthers = LocalizedText::Make(u"", u"Others", u"Inne", u"Прочие");
const LocalizedText TextWait = LocalizedText::Make(u"", u"Wait", u"Czekaj", u"Загрузка");
const LocalizedText TextPrinting = LocalizedText::Make(u"", u"Printing", u"Drukowanie.", u"Печать");
const LocalizedText TextProductTitle = LocalizedText::Same(u"Glimmerpen");
const LocalizedText TextProductFullTitle = LocalizedText::Make(u"Glimmerpen Coloring Book", u"Glimmerpen Colouring Book",
                                                               u"Glimmerpen – kolorowanka dla dzieci",
                                                               u"Glimmerpen – раскраска для детей");

const LocalizedText TextCreditTesters = WithNames(LocalizedText::Make(u"", u"Tested by children", u"Dzieci testujące", u"Бета - тестеры"), TesterNames());
const LocalizedText TextCreditPictures = WithNames(LocalizedText::Make(u"", u"Pictures", u"Rysunki", u"Художник"), TeamName());
const LocalizedText TextCreditReview = WithNames(LocalizedText::Make(u"", u"Professional review", u"Wskazówki merytoryczne", u"Помощь и консультирование"), TeamName());
const LocalizedText TextCreditTranslation = WithNames(LocalizedText::Make(u"", u"English Translation", u"Angielskie tłumaczenie", u"Перевод на английский"), TeamName());
const LocalizedText TextCreditMusic = WithNames(LocalizedText::Make(u"Music, narration and Russian translation", u"Music, lector and Russian translation", u"Muzyka, lektor i rosyjskie tłumaczenie", u"Музыка, звук и перевод на русский"), TeamName());
const LocalizedText TextCreditManager = WithNames(LocalizedText::Make(u"", u"Project and development Manager", u"Menadżer projektu i oprogramowanie", u"Автор и программист"), TeamName());
// Built in one piece rather than through WithNames: the role line and the name lines sit in the
// same string for each language.
const LocalizedText TextCreditVoices = LocalizedText::Make(
    u"", u"Voices\nRHVoice (Olga Yakovleva): Slt, Alan, Elena – GNU LGPL 2.1\neSpeak NG: Polish – GNU GPL 3",
    u"Głosy\nRHVoice (Olga Yakovleva): Slt, Alan, Elena – GNU LGPL 2.1\neSpeak NG: polski – GNU GPL 3",
    u"Голоса\nRHVoice (Ольга Яковлева): Slt, Alan, Elena – GNU LGPL 2.1\neSpeak NG: польский – GNU GPL 3");
const LocalizedText TextCreditLegal = WithNames(LocalizedText::Make(u"", u"Legal support", u"Wsparcie prawne", u"Юридическое сопровождение"), TeamName());

// Selected like any other text, so the folder follows LanguageId. LangPolish gives "pl",
// LangBritish gives "en-GB", and LangAmerican or any unknown id gives "en".
const LocalizedText LanguageFolder = LocalizedText::Make(u"en", u"en-GB", u"pl", u"ru");

} // namespace Texts
} // namespace Zorva
