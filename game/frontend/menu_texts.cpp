// The further page texts of the six languages: 51 rows each, entry language x 51 + row. Rows 2,
// 3, 4, 29 and 34 are empty; the fonts draw a = A ring, b = A diaeresis, c = O diaeresis, f = N
// tilde, g = E acute, h = U diaeresis, i = an inverted mark, and 0xD3 is O acute.
#include "game/frontend/pages.h"

// Holds the translated menu texts as one flat array, in the order English, German, Italian,
// Spanish, Swedish, French, so French row 47 is entry 5 x 51 + 47 = 302, "QUITTER?". The page
// drawing picks rows by number: the credits name their roles by row, and the calibration and
// confirmation texts are runs of neighbouring rows. Rows must therefore keep their places in each
// language, empty ones included. A lost comma would join two strings and move every later text up
// by one without a compile error. Ending the string after \xD3 keeps following letters out of the
// hex escape.
const char* const MenuTexts[MENU_LANGUAGES * MENU_TEXT_ROWS] = {
    // English
    "KEY ALREADY ASSIGNED",  // 0
    "PRESS ANY KEY",  // 1
    "",  // 2
    "",  // 3
    "",  // 4
    "PLAYER 1, SELECT YOUR CAR",  // 5
    "PLAYER 2, SELECT YOUR CAR",  // 6
    "NETWORK GAME",  // 7
    "TRACK",  // 8
    "PLAYERS",  // 9
    "PRESS RETURN TO START",  // 10
    "CONNECTING TO HOST...",  // 11
    "WAITING FOR PLAYERS",  // 12
    "GAME DESIGN",  // 13
    "INTRO ANIMATION",  // 14
    "PRODUCER",  // 15
    "INTERNAL PRODUCER",  // 16
    "TEAM LEADER",  // 17
    "GRAPHICS",  // 18
    "ADDITIONAL PROGRAMMING",  // 19
    "MUSIC AND SOUND FX",  // 20
    "TEST TEAM",  // 21
    "PRODUCTION ASSISTANT",  // 22
    "ADDITIONAL GRAPHICS",  // 23
    "ASSISTANT PRODUCER",  // 24
    "PUSH THE JOYSTICK",  // 25
    "TO ALL ITS MAXIMUM",  // 26
    "POSITIONS, THEN CENTER",  // 27
    "AND PRESS A BUTTON.",  // 28
    "",  // 29
    "PLEASE CALIBRATE",  // 30
    "THE JOYSTICK IN",  // 31
    "THE WINDOWS 95",  // 32
    "CONTROL PANEL.",  // 33
    "",  // 34
    "TURN THE WHEEL TO ITS",  // 35
    "MAXIMUM LEFT AND RIGHT",  // 36
    "AND PUSH BOTH PEDALS",  // 37
    "TO THE FLOOR, THEN CENTER",  // 38
    "AND PRESS A BUTTON.",  // 39
    "PLEASE CALIBRATE",  // 40
    "THE STEERING-WHEEL",  // 41
    "AND PEDALS IN",  // 42
    "THE WINDOWS 95",  // 43
    "CONTROL PANEL.",  // 44
    "PLEASE WAIT",  // 45
    "LOADING",  // 46
    "QUIT?",  // 47
    "RESTORE SETTINGS?",  // 48
    "RESET GHOST CAR?",  // 49
    "3DFX PROGRAMMING",  // 50
    // German
    "TASTE BEREITS BELEGT",  // 0
    "TASTE DRhCKEN",  // 1
    "",  // 2
    "",  // 3
    "",  // 4
    "SPIELER 1, WbHLE DEIN AUTO",  // 5
    "SPIELER 2, WbHLE DEIN AUTO",  // 6
    "NETZWERKSPIEL",  // 7
    "STRECKE",  // 8
    "SPIELER",  // 9
    "RETURN ZUM STARTEN",  // 10
    "VERBINDE MIT HOST...",  // 11
    "WARTE AUF SPIELER",  // 12
    "SPIELDESIGN",  // 13
    "INTRO-ANIMATION",  // 14
    "PRODUZENT",  // 15
    "INTERNER PRODUZENT",  // 16
    "TEAMLEITER",  // 17
    "GRAFIK",  // 18
    "ZUSbTZLICHE PROGRAMMIERUNG",  // 19
    "MUSIK UND SOUNDEFFEKTE",  // 20
    "TESTTEAM",  // 21
    "PRODUKTIONSASSISTENT",  // 22
    "ZUSbTZLICHE GRAFIK",  // 23
    "CO-PRODUZENT",  // 24
    "BEWEGE DEN JOYSTICK",  // 25
    "IN ALLE RICHTUNGEN",  // 26
    "BIS ZUM ANSCHLAG, DANN",  // 27
    "MITTE UND EINE TASTE.",  // 28
    "",  // 29
    "BITTE KALIBRIERE",  // 30
    "DEN JOYSTICK IN DER",  // 31
    "SYSTEMSTEUERUNG",  // 32
    "VON WINDOWS 95.",  // 33
    "",  // 34
    "DREHE DAS LENKRAD BIS",  // 35
    "ZUM ANSCHLAG LINKS UND",  // 36
    "RECHTS, TRITT BEIDE PEDALE",  // 37
    "DURCH, DANN MITTE",  // 38
    "UND EINE TASTE DRhCKEN.",  // 39
    "BITTE KALIBRIERE",  // 40
    "DAS LENKRAD UND DIE",  // 41
    "PEDALE IN DER",  // 42
    "SYSTEMSTEUERUNG",  // 43
    "VON WINDOWS 95.",  // 44
    "PLEASE WAIT",  // 45
    "LADEN",  // 46
    "BEENDEN?",  // 47
    "EINSTELLUNGEN LcSCHEN?",  // 48
    "GEISTERAUTO LcSCHEN?",  // 49
    "3DFX-PROGRAMMIERUNG",  // 50
    // Italian
    "TASTO GIA ASSEGNATO",  // 0
    "PREMI UN TASTO",  // 1
    "",  // 2
    "",  // 3
    "",  // 4
    "GIOCATORE 1, SCEGLI L'AUTO",  // 5
    "GIOCATORE 2, SCEGLI L'AUTO",  // 6
    "GIOCO IN RETE",  // 7
    "CIRCUITO",  // 8
    "GIOCATORI",  // 9
    "PREMI INVIO PER INIZIARE",  // 10
    "CONNESSIONE ALL'HOST...",  // 11
    "ATTESA GIOCATORI",  // 12
    "PROGETTO DEL GIOCO",  // 13
    "ANIMAZIONE INTRO",  // 14
    "PRODUTTORE",  // 15
    "PRODUTTORE INTERNO",  // 16
    "CAPO PROGETTO",  // 17
    "GRAFICA",  // 18
    "PROGRAMMAZIONE AGGIUNTIVA",  // 19
    "MUSICA ED EFFETTI SONORI",  // 20
    "SQUADRA DI COLLAUDO",  // 21
    "ASSISTENTE DI PRODUZIONE",  // 22
    "GRAFICA AGGIUNTIVA",  // 23
    "PRODUTTORE ASSOCIATO",  // 24
    "MUOVI IL JOYSTICK",  // 25
    "IN TUTTE LE POSIZIONI",  // 26
    "ESTREME, POI CENTRALO",  // 27
    "E PREMI UN PULSANTE.",  // 28
    "",  // 29
    "CALIBRA IL JOYSTICK",  // 30
    "NEL PANNELLO DI",  // 31
    "CONTROLLO DI",  // 32
    "WINDOWS 95.",  // 33
    "",  // 34
    "GIRA IL VOLANTE AL",  // 35
    "MASSIMO A SINISTRA E DESTRA",  // 36
    "E PREMI A FONDO I PEDALI,",  // 37
    "POI CENTRALO",  // 38
    "E PREMI UN PULSANTE.",  // 39
    "CALIBRA IL VOLANTE",  // 40
    "E I PEDALI",  // 41
    "NEL PANNELLO DI",  // 42
    "CONTROLLO DI",  // 43
    "WINDOWS 95.",  // 44
    "ATTENDERE PREGO",  // 45
    "CARICAMENTO",  // 46
    "ESCI?",  // 47
    "RIPRISTINA IMPOSTAZIONI?",  // 48
    "AZZERA AUTO FANTASMA?",  // 49
    "PROGRAMMAZIONE 3DFX",  // 50
    // Spanish
    "TECLA YA ASIGNADA",  // 0
    "PULSA UNA TECLA",  // 1
    "",  // 2
    "",  // 3
    "",  // 4
    "JUGADOR 1, ELIGE TU COCHE",  // 5
    "JUGADOR 2, ELIGE TU COCHE",  // 6
    "JUEGO EN RED",  // 7
    "CIRCUITO",  // 8
    "JUGADORES",  // 9
    "PULSA INTRO PARA EMPEZAR",  // 10
    "CONECTANDO CON ANFITRI\xD3" "N...",  // 11
    "ESPERANDO JUGADORES",  // 12
    "DISEfO DEL JUEGO",  // 13
    "ANIMACI\xD3" "N INTRO",  // 14
    "PRODUCTOR",  // 15
    "PRODUCTOR INTERNO",  // 16
    "JEFE DE PROYECTO",  // 17
    "GRAFICOS",  // 18
    "PROGRAMACI\xD3" "N ADICIONAL",  // 19
    "MUSICA Y EFECTOS",  // 20
    "EQUIPO DE PRUEBAS",  // 21
    "AYUDANTE DE PRODUCCI\xD3" "N",  // 22
    "GRAFICOS ADICIONALES",  // 23
    "PRODUCTOR ADJUNTO",  // 24
    "MUEVE EL JOYSTICK",  // 25
    "A TODAS SUS POSICIONES",  // 26
    "MAXIMAS, LUEGO CENTRALO",  // 27
    "Y PULSA UN BOTON.",  // 28
    "",  // 29
    "CALIBRA EL JOYSTICK",  // 30
    "EN EL PANEL DE",  // 31
    "CONTROL DE",  // 32
    "WINDOWS 95.",  // 33
    "",  // 34
    "GIRA EL VOLANTE AL",  // 35
    "MAXIMO A IZQUIERDA Y DERECHA",  // 36
    "Y PISA A FONDO LOS PEDALES,",  // 37
    "LUEGO CENTRALO",  // 38
    "Y PULSA UN BOTON.",  // 39
    "CALIBRA EL VOLANTE",  // 40
    "Y LOS PEDALES",  // 41
    "EN EL PANEL DE",  // 42
    "CONTROL DE",  // 43
    "WINDOWS 95.",  // 44
    "PLEASE WAIT",  // 45
    "CARGANDO",  // 46
    "iSALIR?",  // 47
    "iRESTAURAR AJUSTES?",  // 48
    "iBORRAR COCHE FANTASMA?",  // 49
    "PROGRAMACI\xD3" "N 3DFX",  // 50
    // Swedish
    "TANGENTEN bR UPPTAGEN",  // 0
    "TRYCK Pa EN TANGENT",  // 1
    "",  // 2
    "",  // 3
    "",  // 4
    "SPELARE 1, VbLJ DIN BIL",  // 5
    "SPELARE 2, VbLJ DIN BIL",  // 6
    "NbTVERKSSPEL",  // 7
    "BANA",  // 8
    "SPELARE",  // 9
    "TRYCK RETURN FcR START",  // 10
    "ANSLUTER TILL VbRD...",  // 11
    "VbNTAR Pa SPELARE",  // 12
    "SPELDESIGN",  // 13
    "INTROANIMATION",  // 14
    "PRODUCENT",  // 15
    "INTERN PRODUCENT",  // 16
    "PROJEKTLEDARE",  // 17
    "GRAFIK",  // 18
    "YTTERLIGARE PROGRAMMERING",  // 19
    "MUSIK OCH LJUDEFFEKTER",  // 20
    "TESTLAG",  // 21
    "PRODUKTIONSASSISTENT",  // 22
    "YTTERLIGARE GRAFIK",  // 23
    "BITRbDANDE PRODUCENT",  // 24
    "FcR STYRSPAKEN TILL",  // 25
    "ALLA YTTERLbGEN,",  // 26
    "CENTRERA DEN SEDAN",  // 27
    "OCH TRYCK Pa EN KNAPP.",  // 28
    "",  // 29
    "KALIBRERA STYRSPAKEN",  // 30
    "I KONTROLLPANELEN",  // 31
    "I WINDOWS 95",  // 32
    "FcRST.",  // 33
    "",  // 34
    "VRID RATTEN MAXIMALT",  // 35
    "aT VbNSTER OCH HcGER",  // 36
    "OCH TRYCK NER PEDALERNA,",  // 37
    "CENTRERA SEDAN",  // 38
    "OCH TRYCK Pa EN KNAPP.",  // 39
    "KALIBRERA RATTEN",  // 40
    "OCH PEDALERNA",  // 41
    "I KONTROLLPANELEN",  // 42
    "I WINDOWS 95",  // 43
    "FcRST.",  // 44
    "VbNTA",  // 45
    "LADDAR",  // 46
    "AVSLUTA?",  // 47
    "aTERSTbLL INST.?",  // 48
    "NOLLSTbLL SPaKBIL?",  // 49
    "3DFX-PROGRAMMERING",  // 50
    // French
    "TOUCHE DEJA DEFINIE",  // 0
    "APPUYEZ SUR UNE TOUCHE",  // 1
    "",  // 2
    "",  // 3
    "",  // 4
    "JOUEUR 1, CHOISISSEZ VOTRE VOITURE",  // 5
    "JOUEUR 2, CHOISISSEZ VOTRE VOITURE",  // 6
    "JEU RESEAU",  // 7
    "CIRCUIT",  // 8
    "JOUEURS",  // 9
    "APPUYEZ SUR ENTREE",  // 10
    "CONNEXION CLIENT...",  // 11
    "ATTENTE DES JOUEURS",  // 12
    "CONCEPTION JEU",  // 13
    "ANIMATION D'INTRO",  // 14
    "PRODUCTEUR",  // 15
    "PRODUCTEUR INTERNE",  // 16
    "CHEF DE PROJET",  // 17
    "INFOGRAPHIE",  // 18
    "PROGRAMMATION SUPPL.",  // 19
    "MUSIQUE ET EFFETS SON.",  // 20
    "EQUIPE DE TEST",  // 21
    "ASSISTANT DE PRODUCTION",  // 22
    "INFOGRAPHIE SUPPL.",  // 23
    "PRODUCTEUR ASSISTANT",  // 24
    "POUSSEZ LE JOYSTICK",  // 25
    "AU MAXIMUM DE SES",  // 26
    "POSITIONS, PUIS CENTREZ",  // 27
    "ET APPUYEZ SUR UN BOUTON",  // 28
    "",  // 29
    "CALIBREZ LE JOYSTICK",  // 30
    "A PARTIR DU PANNEAU",  // 31
    "DE CONFIGURATION",  // 32
    "DE WINDOWS 95.",  // 33
    "",  // 34
    "TOURNEZ LE VOLANT A SES",  // 35
    "MAXIMUMS, POUSSEZ LES",  // 36
    "PEDALES VERS LE BAS,",  // 37
    "PUIS CENTREZ-LE ET",  // 38
    "APPUYEZ SUR UN BOUTON.",  // 39
    "CALIBREZ LE VOLANT",  // 40
    "ET LES PEDALES A",  // 41
    "PARTIR DU PANNEAU",  // 42
    "DE CONFIGURATION",  // 43
    "DE WINDOWS 95.",  // 44
    "PLEASE WAIT",  // 45
    "CHARGEMENT",  // 46
    "QUITTER?",  // 47
    "RESTAURER PARAMETRES?",  // 48
    "REINIT. VOITURE FANTOME?",  // 49
    "PROGRAMMATION 3DFX",  // 50
};
