// The game's 24 locales with the language and country rows the locale library registers for them.
#include "core_plus/localization/LocaleRows.h"

#include "locale/Locale.h"

namespace Pallo::Localization {

namespace {

const char32_t* const kSpanishSpainLanguageRow =
    U"es-es^Spanish^español^lunes,martes,miércoles,jueves,viernes,sábado,domingo^lun,mar,mié,jue,vie,sáb,dom^enero,"
    U"febrero,marzo,abril,mayo,junio,julio,agosto,septiembre,octubre,noviembre,diciembre^ene,feb,mar,abr,may,jun,jul,"
    U"ago,sept,oct,nov,dic^0^%f %l^^2^";

} // namespace

// Day and month names follow each language's usual stand-alone forms; every blank written
// as \u00A0 is a no-break space.
const LocaleTableRow kLocaleTable[kLocaleCount] = {
    {U"en-us", Quarro::Locale::kEnglishLanguageRow, Quarro::Locale::kUnitedStatesCountryRow},
    {U"zh-cn",
     U"zh-cn^Chinese "
     U"(Simplified)^简体中文^星期一,星期二,星期三,星期四,星期五,星期六,星期日^周一,周二,周三,周四,周五,周六,周日^一月,"
     U"二月,三月,四月,五月,六月,七月,八月,九月,十月,十一月,十二月^1月,2月,3月,4月,5月,6月,7月,8月,9月,10月,11月,12月^0^"
     U"%l%f^I^1^",
     U"cn^China^中国^R^M^24^上午,下午^%#H:%<#02M:%<#02S^%04y-%<#m-%<#d^%04y年%<#m月%<#d日^¥^,^.^%$%W%?p%?02F^%$-%W%?p%?"
     U"02F^CHN^156"},
    {U"zh-tw",
     U"zh-tw^Chinese "
     U"(Traditional)^繁體中文^星期一,星期二,星期三,星期四,星期五,星期六,星期日^週一,週二,週三,週四,週五,週六,週日^1月,"
     U"2月,3月,4月,5月,6月,7月,8月,9月,10月,11月,12月^1月,2月,3月,4月,5月,6月,7月,8月,9月,10月,11月,12月^0^%l%f^I^1^",
     U"tw^Taiwan^台灣^R^M^24^上午,下午^%A\u00A0%<02h:%<02M:%<02S^%04y/%<#m/"
     U"%<#d^%04y年%m月%d日^NT$^,^.^%$%W%?p%?02F^-%$%W%?p%?02F^TWN^158"},
    {U"cs-cz",
     U"cs^Czech^čeština^pondělí,úterý,středa,čtvrtek,pátek,sobota,neděle^po,út,st,čt,pá,so,ne^leden,únor,březen,duben,"
     U"květen,červen,červenec,srpen,září,říjen,listopad,prosinec^led,úno,bře,dub,kvě,čvn,čvc,srp,zář,říj,lis,pro^0^%f "
     U"%l^^5^",
     U"cz^Czechia^Česko^R^M^24^^%#H:%<#02M:%<#02S^%#d.%>#m.%>#02y^%#d.\u00A0%>+m%>\u00A0#04y^¤^\u00A0^,^%W%?p%?"
     U"02F\u00A0%$^-%W%?p%?02F\u00A0%$^CZE^203"},
    {U"da-dk",
     U"da^Danish^dansk^mandag,tirsdag,onsdag,torsdag,fredag,lørdag,søndag^man.,tirs.,ons.,tors.,fre.,lør.,søn.^januar,"
     U"februar,marts,april,maj,juni,juli,august,september,oktober,november,december^jan.,feb.,mar.,apr.,maj,jun.,jul.,"
     U"aug.,sep.,okt.,nov.,dec.^0^%f %l^^2^",
     U"dk^Denmark^Danmark^R^M^24^^%#02H.%<#02M.%<#02S^%#02d.%>#02m.%>#04y^%#d. %>+m "
     U"%>#04y^kr^\u00A0^,^%W%?p%?02F\u00A0%$^-%W%?p%?02F\u00A0%$^DNK^208"},
    {U"nl-nl",
     U"nl^Dutch^Nederlands^maandag,dinsdag,woensdag,donderdag,vrijdag,zaterdag,zondag^ma,di,wo,do,vr,za,zo^januari,"
     U"februari,maart,april,mei,juni,juli,augustus,september,oktober,november,december^jan,feb,mrt,apr,mei,jun,jul,aug,"
     U"sep,okt,nov,dec^0^%f %l^^2^",
     U"nl^Netherlands^Nederland^R^M^24^^%H:%<02M:%<02S^%#d-%>#m-%>#02y^%#d %>+m "
     U"%>#04y^€^.^,^%$\u00A0%W%?p%?02F^%$\u00A0%W%?p%?02F-^NLD^528"},
    {U"fi-fi",
     U"fi^Finnish^suomi^maanantai,tiistai,keskiviikko,torstai,perjantai,lauantai,sunnuntai^ma,ti,ke,to,pe,la,su^"
     U"tammikuu,helmikuu,maaliskuu,huhtikuu,toukokuu,kesäkuu,heinäkuu,elokuu,syyskuu,lokakuu,marraskuu,joulukuu^tammi,"
     U"helmi,maalis,huhti,touko,kesä,heinä,elo,syys,loka,marras,joulu^0^%f %l^^2^",
     U"fi^Finland^Suomi^R^M^24^AM,PM^%#H.%>#02M.%<02S "
     U"%<A^%#d.%>#m.%>#04y^%#d.%>+mta\u00A0%#04y^€^\u00A0^,^%W%?p%?02F\u00A0%$^-%W%?p%?02F\u00A0%$^FIN^246"},
    {U"fr-fr",
     U"fr^French^français^lundi,mardi,mercredi,jeudi,vendredi,samedi,dimanche^lun.,mar.,mer.,jeu.,ven.,sam.,dim.^"
     U"janvier,février,mars,avril,mai,juin,juillet,août,septembre,octobre,novembre,décembre^janv.,févr.,mars,avr.,mai,"
     U"juin,juil.,août,sept.,oct.,nov.,déc.^0^%f %l^^3^",
     U"fr^France^France^R^M^24^^%#02H:%<#02M:%<#02S^%#02d/%>#02m/%>#04y^%#d %>+m "
     U"%>#04y^€^\u00A0^,^%W%?p%?02F\u00A0%$^-%W%?p%?02F\u00A0%$^FRA^250"},
    {U"de-de",
     U"de-de^German^Deutsch^Montag,Dienstag,Mittwoch,Donnerstag,Freitag,Samstag,Sonntag^Mo.,Di.,Mi.,Do.,Fr.,Sa.,So.^"
     U"Januar,Februar,März,April,Mai,Juni,Juli,August,September,Oktober,November,Dezember^Jan,Feb,Mär,Apr,Mai,Jun,Jul,"
     U"Aug,Sep,Okt,Nov,Dez^0^%f %l^^2^",
     U"de^Germany^Deutschland^R^M^24^AM,PM^%02H:%02M:%<02S %<A^%#02d.%#02m.%02y^%>#d. %+m "
     U"%<y^€^.^,^%W%?p%?02F\u00A0%$^-%W%?p%?02F\u00A0%$^DEU^276"},
    {U"el-gr",
     U"el^Greek^Ελληνικά^Δευτέρα,Τρίτη,Τετάρτη,Πέμπτη,Παρασκευή,Σάββατο,Κυριακή^Δευ,Τρί,Τετ,Πέμ,Παρ,Σάβ,Κυρ^Ιανουάριος,"
     U"Φεβρουάριος,Μάρτιος,Απρίλιος,Μάιος,Ιούνιος,Ιούλιος,Αύγουστος,Σεπτέμβριος,Οκτώβριος,Νοέμβριος,Δεκέμβριος^Ιαν,Φεβ,"
     U"Μάρ,Απρ,Μάι,Ιούν,Ιούλ,Αύγ,Σεπ,Οκτ,Νοέ,Δεκ^0^%f %l^^2^",
     U"gr^Greece^Ελλάδα^R^M^24^πμ,μμ^%h:%>02M:%>02S %<A^%#d/%>#m/%>#04y^%#d %>+m "
     U"%>#04y^€^.^,^%W%?p%?02F\u00A0%$^-%W%?p%?02F\u00A0%$^GRC^300"},
    {U"hu-hu",
     U"hu^Hungarian^magyar^hétfő,kedd,szerda,csütörtök,péntek,szombat,vasárnap^H,K,Sze,Cs,P,Szo,V^január,február,"
     U"március,április,május,június,július,augusztus,szeptember,október,november,december^jan.,febr.,márc.,ápr.,máj.,"
     U"jún.,júl.,aug.,szept.,okt.,nov.,dec.^0^%f %l^^2^",
     U"hu^Hungary^Magyarország^L^M^24^de.,du.^%>A %02H:%<02M:%<02S^%#y.%<#02m.%<#02d.^%#y. %<+m "
     U"%<#d.^Ft^^,^%W%?p%?02F\u00A0%$^-%W%?p%?02F\u00A0%$^HUN^348"},
    {U"it-it",
     U"it^Italian^italiano^lunedì,martedì,mercoledì,giovedì,venerdì,sabato,domenica^lun,mar,mer,gio,ven,sab,dom^"
     U"gennaio,febbraio,marzo,aprile,maggio,giugno,luglio,agosto,settembre,ottobre,novembre,dicembre^gen,feb,mar,apr,"
     U"mag,giu,lug,ago,set,ott,nov,dic^0^%f %l^^2^",
     U"it^Italy^Italia^R^M^24^^%H.%<02M.%<02S^%#02d/%>#02m/%>#02y^%#d %>+m "
     U"%>#04y^€^.^,^%$%W%?p%?02F^-%$%W%?p%?02F^ITA^380"},
    {U"ja-jp",
     U"ja^Japanese^日本語^月曜日,火曜日,水曜日,木曜日,金曜日,土曜日,日曜日^月,火,水,木,金,土,日^1月,2月,3月,4月,5月,"
     U"6月,7月,8月,9月,10月,11月,12月^1月,2月,3月,4月,5月,6月,7月,8月,9月,10月,11月,12月^0^%l %f^I^1^",
     U"jp^Japan^日本^L^M^12^^%H:%<02M:%<02S^%#04y/%<#02m/"
     U"%<#02d^%#04y年%<#m月%<#d日^¥^,^.^%$%W%?p%?02F^-%$%W%?p%?02F^JPN^392"},
    {U"ko-kr",
     U"ko^Korean^한국어^월요일,화요일,수요일,목요일,금요일,토요일,일요일^월,화,수,목,금,토,일^1월,2월,3월,4월,5월,6월,"
     U"7월,8월,9월,10월,11월,12월^1월,2월,3월,4월,5월,6월,7월,8월,9월,10월,11월,12월^0^%l %f^I^1^",
     U"kr^South Korea^대한민국^R^M^12^AM,PM^%h:%<02M:%<02S %<A^%#04y-%<#02m-%<#02d^%#04y년 %<#m월 "
     U"%<#d일^₩^,^.^%$%W%?p%?02F^-%$%W%?p%?02F^KOR^410"},
    {U"no-no",
     U"no^Norwegian^norsk^mandag,tirsdag,onsdag,torsdag,fredag,lørdag,søndag^man.,tir.,ons.,tor.,fre.,lør.,søn.^januar,"
     U"februar,mars,april,mai,juni,juli,august,september,oktober,november,desember^jan,feb,mar,apr,mai,jun,jul,aug,sep,"
     U"okt,nov,des^0^%f %l^^2^",
     U"no^Norway^Norge^R^M^24^^%h.%<02M.%<02S^%#02d.%>#02m.%>#04y^%#d. %>+m "
     U"%>#04y^kr^\u00A0^,^%W%?p%?02F\u00A0%$^-%W%?p%?02F\u00A0%$^NOR^578"},
    {U"pl-pl",
     U"pl^Polish^polski^poniedziałek,wtorek,środa,czwartek,piątek,sobota,niedziela^pon.,wt.,śr.,czw.,pt.,sob.,niedz.^"
     U"styczeń,luty,marzec,kwiecień,maj,czerwiec,lipiec,sierpień,wrzesień,październik,listopad,grudzień^sty,lut,mar,"
     U"kwi,maj,cze,lip,sie,wrz,paź,lis,gru^0^%f %l^^6^",
     U"pl^Poland^Polska^R^M^24^^%02H:%<02M:%<02S^%#02d-%#02m-%#02y^%#d\u00A0%>+m\u00A0%>#04y^ł^^,^%W%?p%?02F\u00A0%$^-%"
     U"W%?p%?02F\u00A0%$^POL^616"},
    {U"pt-pt",
     U"pt-pt^Portuguese^português^segunda-feira,terça-feira,quarta-feira,quinta-feira,sexta-feira,sábado,domingo^"
     U"segunda,terça,quarta,quinta,sexta,sábado,domingo^janeiro,fevereiro,março,abril,maio,junho,julho,agosto,setembro,"
     U"outubro,novembro,dezembro^jan.,fev.,mar.,abr.,mai.,jun.,jul.,ago.,set.,out.,nov.,dez.^0^%f %l^^2^",
     U"pt^Portugal^Portugal^R^M^24^AM,PM^%H:%<02M:%<02S %<A^%#02d/%<#02m/%<#04y^%#d de %>+m de "
     U"%>#04y^€^.^,^%W%?p%?02F\u00A0%$^-%W%?p%?02F\u00A0%$^PRT^620"},
    {U"pt-br",
     U"pt-br^Portuguese^português^segunda-feira,terça-feira,quarta-feira,quinta-feira,sexta-feira,sábado,domingo^seg.,"
     U"ter.,qua.,qui.,sex.,sáb.,dom.^janeiro,fevereiro,março,abril,maio,junho,julho,agosto,setembro,outubro,novembro,"
     U"dezembro^jan.,fev.,mar.,abr.,mai.,jun.,jul.,ago.,set.,out.,nov.,dez.^0^%f %l^^3^",
     U"br^Brazil^Brasil^R^M^24^AM,PM^%02H:%<02M:%<02S "
     U"%<A^%#02d/%<#02m/%<#02y^%#02d/%<#02m/%<#04y^R$^.^,^%$\u00A0%W%?p%?02F^-%$\u00A0%W%?p%?02F^BRA^076"},
    {U"ru-ru",
     U"ru^Russian^русский^понедельник,вторник,среда,четверг,пятница,суббота,воскресенье^пн,вт,ср,чт,пт,сб,вс^январь,"
     U"февраль,март,апрель,май,июнь,июль,август,сентябрь,октябрь,ноябрь,декабрь^янв.,февр.,март,апр.,май,июнь,июль,авг."
     U",сент.,окт.,нояб.,дек.^0^%f %l^^4^",
     U"ru^Russia^Россия^R^M^24^^%H:%<02M:%<02S^%#02d.%>#02m.%>#04y^%#d\u00A0%>+m\u00A0%>#04y^р.^\u00A0^,^%W%?p%?"
     U"02F\u00A0%$^-%W%?p%?02F\u00A0%$^RUS^643"},
    {U"es-es", kSpanishSpainLanguageRow,
     U"es^Spain^España^R^M^24^AM,PM^%H:%<02M:%<02S %<A^%#02d/%>#02m/%>#04y^%#02d\u00A0\u00A0%>+m\u00A0\u00A0%>#04y^€^ "
     U"^,^%W%?p%?02F\u00A0%$^-%W%?p%?02F\u00A0%$^ESP^724"},
    {U"es-mx", kSpanishSpainLanguageRow,
     U"mx^Mexico^México^R^M^24^AM,PM^%02H:%<02M:%<02S %<A^%#02d/%>#02m/%>#02y^%#02d de %>+m de "
     U"%>#04y^$^,^.^%$%W%?p%?02F^-%$%W%?p%?02F^MEX^484"},
    {U"sv-se",
     U"sv^Swedish^svenska^måndag,tisdag,onsdag,torsdag,fredag,lördag,söndag^mån,tis,ons,tors,fre,lör,sön^januari,"
     U"februari,mars,april,maj,juni,juli,augusti,september,oktober,november,december^jan.,feb.,mars,apr.,maj,juni,juli,"
     U"aug.,sep.,okt.,nov.,dec.^0^%f %l^^2^",
     U"se^Sweden^Sverige^R^M^24^^%02H:%<02M:%<02S^%04y-%<#02m-%<#02d^%d\u00A0%>+m\u00A0%>04y^kr^\u00A0^,^%W%?p%?"
     U"02F\u00A0%$^-%W%?p%?02F\u00A0%$^SWE^752"},
    {U"th-th",
     U"th^Thai^ไทย^วันจันทร์,วันอังคาร,วันพุธ,วันพฤหัสบดี,วันศุกร์,วันเสาร์,วันอาทิตย์^จ.,อ.,พ.,พฤ.,ศ.,ส.,อา.^มกราคม,กุมภาพันธ์,มีนาคม,"
     U"เมษายน,พฤษภาคม,มิถุนายน,กรกฎาคม,สิงหาคม,กันยายน,ตุลาคม,พฤศจิกายน,ธันวาคม^ม.ค.,ก.พ.,มี.ค.,เม.ย.,พ.ค.,มิ.ย.,ก.ค.,ส.ค.,ก.ย.,"
     U"ต.ค.,พ.ย.,ธ.ค.^0^%f %l^^1^",
     U"th^Thailand^ไทย^L^M^24^^%H:%<02M:%<02S^%#d/%>#m/"
     U"%>04y^%d\u00A0%>+m\u00A0%>04y^฿^,^.^%$%W%?p%?02F^-%$%W%?p%?02F^THA^764"},
    {U"tr-tr",
     U"tr-tr^Turkish^Türkçe^Pazartesi,Salı,Çarşamba,Perşembe,Cuma,Cumartesi,Pazar^Pzt,Sal,Çar,Per,Cum,Cmt,Paz^Ocak,"
     U"Şubat,Mart,Nisan,Mayıs,Haziran,Temmuz,Ağustos,Eylül,Ekim,Kasım,Aralık^Oca,Şub,Mar,Nis,May,Haz,Tem,Ağu,Eyl,Eki,"
     U"Kas,Ara^0^%f %l^^1^",
     U"tr^Turkey^Türkiye^R^M^24^ÖÖ,ÖS^%>A %h:%<02M:%<02S^%#d.%>#02m.%>#04y^%+m %>#d, "
     U"%>#04y^₺^.^٬^%W%?p%?02F\u00A0%$^%W%?p%?02F\u00A0%$-^TUR^792"},
};

} // namespace Pallo::Localization
