/*
 * Turns an error code into a sentence in the user's language. A handful of known codes have fixed
 * texts in English, Polish and Russian. Codes whose upper half is 0x8007 are described by the C
 * library from the number in their lower half, and any other code gives an empty string.
 */
#include "platform/error_text.h"

#include <cstring>

namespace Zorva::Platform {
namespace {

struct KnownCode {
    std::uint32_t code;
    const char* english;
    const char* polish;
    const char* russian;
};

constexpr KnownCode kKnown[] = {
    {0x80004001u, "Not implemented.", "Nie zaimplementowano.", "Не реализовано."},
    {0x80004002u, "No such interface supported.", "Nie obsługiwany interfejs.", "Интерфейс не поддерживается."},
    {0x80004003u, "Invalid pointer.", "Nieprawidłowy wskaźnik.", "Недопустимый указатель."},
    {0x80004004u, "Operation aborted.", "Operacja przerwana.", "Операция прервана."},
    {0x80004005u, "Unspecified error.", "Nieokreślony błąd.", "Неопознанная ошибка."},
    {0x8000FFFFu, "Catastrophic failure.", "Błąd katastrofalny.", "Разрушительный сбой."},
    {0x80040154u, "Class not registered.", "Klasa nie zarejestrowana.", "Класс не зарегистрирован."},
    // Pictures (platform/picture.h).
    {0x88982F50u, "The picture is not in a format that can be read.", "Obraz nie jest w formacie, który można odczytać.",
     "Изображение имеет формат, который невозможно прочитать."},
    {0x88982F60u, "The picture data is damaged.", "Dane obrazu są uszkodzone.", "Данные изображения повреждены."},
    {0x88982F61u, "The picture header is damaged.", "Nagłówek obrazu jest uszkodzony.", "Заголовок изображения повреждён."},
};

} // namespace

std::string SystemErrorText(HRESULT code, std::uint16_t languageId)
{
    const auto bits = static_cast<std::uint32_t>(code);
    for (const KnownCode& k : kKnown) {
        if (k.code == bits) {
            // 0x0415 picks the Polish text and 0x0419 the Russian one; every other language id
            // gets English.
            if (languageId == 0x0415)
                return k.polish;
            if (languageId == 0x0419)
                return k.russian;
            return k.english;
        }
    }
    if ((bits & 0xFFFF0000u) == 0x80070000u) {
        // For 0x80070002 the error number is 2, and the library's text gets a full stop appended.
        const int error = static_cast<int>(bits & 0xFFFFu);
        char buffer[256];
        const char* text = ::strerror_r(error, buffer, sizeof buffer);
        // A number the library does not know comes back as its "Unknown error" text, which is
        // turned into an empty result.
        if (text == nullptr || std::strncmp(text, "Unknown error", 13) == 0)
            return {};
        std::string s(text);
        s.push_back('.');
        return s;
    }
    return {};
}

} // namespace Zorva::Platform
