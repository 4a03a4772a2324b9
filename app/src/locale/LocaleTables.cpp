// Built-in data of the locale library: the English row, locale-information rows and aliases.
#include "locale/LocaleTables.h"

namespace Quarro::Locale {

const char32_t* const kEnglishLanguageRow =
    U"en^English^English^Monday,Tuesday,Wednesday,Thursday,Friday,Saturday,Sunday^"
    U"Mon.,Tue.,Wed.,Thur.,Fri.,Sat.,Sun.^"
    U"January,February,March,April,May,June,July,August,September,October,November,December^"
    U"Jan.,Feb.,Mar.,Apr.,May,June,July,Aug.,Sept.,Oct.,Nov.,Dec.^0^%f %l^^2^";

const char32_t* const kUnitedStatesCountryRow =
    U"us^United States^United States^R^E^12^AM,PM^%h:%<02M:%<02S %<A^"
    U"%#02m/%#02d/%02y^%>+m %<#d, %<y^$^,^.^%$%W%?p%?02F^-%$%W%?p%?02F^USA^840";

// Locale id, parent id, language abbreviation, country abbreviation, code page (four
// characters, right-aligned), ISO language; blanks where a field has no value. The first
// row with a key is the one found.
const char32_t* const kLocaleInfoTable[kLocaleInfoRowCount] = {
    U"     ^     ^   ^   ^    ^  ",   U"     ^     ^   ^   ^    ^  ", U"sq-al^     ^sqi^alb^1250^sq",
    U"ar-sa^     ^ara^sau^1256^ar",   U"ar-iq^     ^arq^irq^1256^ar", U"ar-eg^     ^are^egy^1256^ar",
    U"ar-ly^     ^arl^lby^1256^ar",   U"ar-dz^     ^arg^dza^1256^ar", U"ar-ma^     ^arm^mar^1256^ar",
    U"ar-sy^     ^ars^syr^1256^ar",   U"ar-kw^     ^ark^kwt^1256^ar", U"ar-ae^     ^aru^are^1256^ar",
    U"ar-qa^     ^arq^qat^1256^ar",   U"zh-tw^     ^cht^twn^ 950^zh", U"zh-cn^     ^chs^chn^ 936^zh",
    U"zh-hk^zh-tw^cht^hkg^ 950",      U"zh-sg^zh-cn^chs^sgp^ 936",    U"cs-cz^     ^csy^cze^1250^cs",
    U"da-dk^     ^dan^dnk^1252^da",   U"nl-nl^     ^nld^nld^1252^nl", U"nl-be^nl-nl^nlb^bel^1252",
    U"en-us^     ^enu^usa^1252^en",   U"en-gb^     ^eng^gbr^1252^en", U"en-au^en-gb^ena^aus^1252",
    U"en-ca^en-gb^enc^can^1252",      U"en-nz^en-gb^enz^nzl^1252",    U"en-ie^en-gb^eni^irl^1252",
    U"en-za^en-gb^ens^zaf^1252",      U"     ^     ^   ^   ^    ^  ", U"     ^     ^   ^   ^    ^  ",
    U"en-bz^en-gb^enl^blz^1252",      U"en-tt^en-gb^ent^tto^1252",    U"en-zw^en-gb^enw^zwe^1252",
    U"en-ph^en-us^enp^phl^1252",      U"fi-fi^     ^fin^fin^1252^fi", U"fr-fr^     ^fra^fra^1252^fr",
    U"fr-be^fr-fr^frb^bel^1252",      U"fr-ca^fr-fr^frc^can^1252",    U"fr-ch^fr-fr^frs^che^1252",
    U"fr-lu^fr-fr^frl^lux^1252",      U"fr-mc^fr-fr^frm^mco^1252",    U"de-de^     ^deu^deu^1252^de",
    U"de-ch^de-de^des^che^1252",      U"de-at^de-de^dea^aut^1252",    U"de-lu^de-de^del^lux^1252",
    U"de-li^de-de^dec^lie^1252",      U"el-gr^     ^ell^grc^1253^el", U"iw-il^     ^heb^isr^1255^he",
    U"hi-in^     ^hindi^   ^  -1^hi", U"hu-hu^     ^hun^hun^1250^hu", U"is-is^     ^isl^isl^1252^is",
    U"it-it^     ^ita^ita^1252^it",   U"it-ch^it-it^its^che^1252",    U"ja-jp^     ^jpn^jpn^ 932^ja",
    U"ko-kr^     ^kor^kor^ 949^ko",   U"ko-kp^ko-kr^kor^prk^ 949",    U"no-no^     ^nor^nor^1252^no",
    U"no-no^     ^non^nor^1252^nn",   U"pl-pl^     ^plk^pol^1250^pl", U"pt-br^     ^ptb^bra^1252^pt",
    U"pt-pt^     ^ptg^prt^1252^pt",   U"ro-ro^     ^rom^rom^1250^ro", U"ru-ru^     ^rus^rus^1250^ru",
    U"ru-ru^     ^rus^rus^1251^ru",   U"sk-sk^     ^sky^svk^1250^sk", U"es-es^     ^esp^esp^1252",
    U"es-mx^es-es^esm^mex^1252",      U"es-es^     ^esn^esp^1252^es", U"sv-se^     ^sve^swe^1252^sv",
    U"sv-fi^sv-se^svf^fin^1252",      U"th-th^     ^tha^tha^ 874^th", U"tl-ph^     ^tgl^phl^1252^tl",
    U"tr-tr^     ^trk^tur^1254^tr",   U"vi-vn^     ^vit^vnm^1258^vi",
};

// A display name and its aliases, then the three-letter code.
const char32_t* const kCountryAliasTable[kCountryAliasRowCount] = {
    U"Australia,aus^aus",
    U"Austria,aut^aut",
    U"Belgium,bel^bel",
    U"Brazil,bra^bra",
    U"Canada,can^can",
    U"China,chn,pr china,pr-china^chn",
    U"Czech,cze,czech republic^cze",
    U"Denmark,dnk^dnk",
    U"Finland,fin^fin",
    U"France,fra^fra",
    U"Germany,deu^deu",
    U"Greece,grc^grc",
    U"Hong Kong,hkg,hong-kong^hkg",
    U"Hungary,hun^hun",
    U"Iceland,isl^isl",
    U"Ireland,irl^irl",
    U"Italy,ita^ita",
    U"Japan,jpn^jpn",
    U"Korea,kor^kor",
    U"Mexico,mex^mex",
    U"Netherlands,holland,nld^nld",
    U"New Zealand,new-zealand,nz^nzl",
    U"Norway,nor^nor",
    U"Poland,pol^pol",
    U"Portugal,prt^prt",
    U"Russia,rus^rus",
    U"Singapore,sgp^sgp",
    U"Slovak,svk^svk",
    U"Spain,esp^esp",
    U"Sweden,swe^swe",
    U"Switzerland,che^che",
    U"Taiwan,twn^twn",
    U"Turkey,tur^tur",
    U"United Kingdom,britain,england,great britain,uk,united kingdom,united-kingdom^gbr",
    U"United States,america,united states,united-states,us,usa^usa",
};

const char32_t* const kLanguageAliasTable[kLanguageAliasRowCount] = {
    U"Chinese,chinese-traditional^cht",
    U"Czech,czech^csy",
    U"Danish,danish^dan",
    U"Dutch,dutch,belgian^nld",
    U"English,american,american english,american-english,english-american,english-us,english-usa,us,usa^enu",
    U"Finnish,finnish^fin",
    U"French,french^fra",
    U"German,german^deu",
    U"Greek,greek^ell",
    U"Hungarian,hungarian^hun",
    U"Icelandic,icelandic^isl",
    U"Italian,italian^ita",
    U"Japanese,japanese^jpn",
    U"Korean,korean^kor",
    U"Norwegian,norwegian^nor",
    U"Polish,polish^plk",
    U"Portuguese,portuguese^ptg",
    U"Russian,russian^rus",
    U"Slovak,slovak^sky",
    U"Spanish,spanish^esp",
    U"Swedish,swedish^sve",
    U"Turkish,turkish^trk",
};

} // namespace Quarro::Locale
