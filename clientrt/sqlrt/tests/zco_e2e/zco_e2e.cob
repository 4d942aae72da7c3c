      *> The COBOL call interface as a COBOL program uses it against the stand-in server:
      *> CONNECT, CREATE TABLE, three INSERTs whose inputs are COBOL items (binary, packed
      *> decimal, PIC X), a cursor over outputs of the same forms, OPEN, FETCH to the end,
      *> CLOSE, FREE and DISCONNECT, every step read back through the COBOL sqlca; a cursor
      *> name of 129 characters is refused with -484.  The server entry is VELMORTASERVER,
      *> the login STANDIN_USER and STANDIN_PASSWORD.  Ends with return code 0 when every
      *> step gave what it should.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. zcoe2e.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       01 WS-SERVER        PIC X(64).
       01 WS-TARGET        PIC X(80).
       01 WS-TARGET-LEN    PIC S9(9) COMP-5 VALUE 80.
       01 WS-CONN-NAME     PIC X(8) VALUE "cob1".
       01 WS-CONN-LEN      PIC S9(9) COMP-5 VALUE 8.
       01 WS-USER          PIC X(32).
       01 WS-USER-LEN      PIC S9(9) COMP-5 VALUE 32.
       01 WS-PASS          PIC X(64).
       01 WS-PASS-LEN      PIC S9(9) COMP-5 VALUE 64.
       01 WS-KIND          PIC S9(9) COMP-5 VALUE 0.
       01 WS-CURRENT       PIC S9(9) COMP-5 VALUE 3.
       01 WS-CONCURRENT    PIC S9(9) COMP-5 VALUE 0.
       01 WS-ZERO          PIC S9(9) COMP-5 VALUE 0.
       01 WS-THREE         PIC S9(9) COMP-5 VALUE 3.
       01 WS-NEXT          PIC S9(9) COMP-5 VALUE 1.
       01 WS-TEXT          PIC X(120).
       01 WS-TEXT-LEN      PIC S9(9) COMP-5 VALUE 120.
       01 WS-CURSOR        PIC X(16) VALUE "items_cur".
       01 WS-CURSOR-LEN    PIC S9(9) COMP-5 VALUE 16.
       01 WS-LONG-NAME     PIC X(129) VALUE ALL "k".
       01 WS-LONG-LEN      PIC S9(9) COMP-5 VALUE 129.
       01 WS-NO-DESC       PIC X(1) VALUE SPACE.
       01 WS-NO-DESC-LEN   PIC S9(9) COMP-5 VALUE 1.
      *> The host types: 242 binary in machine order, 207 signed packed
      *> decimal (length word 0x0400: 4 bytes, no places), 233 PIC X.
       01 T-BINARY         PIC S9(9) COMP-5 VALUE 242.
       01 T-PACKED         PIC S9(9) COMP-5 VALUE 207.
       01 T-TEXT           PIC S9(9) COMP-5 VALUE 233.
       01 L-BINARY         PIC S9(9) COMP-5 VALUE 4.
       01 L-PACKED         PIC S9(9) COMP-5 VALUE 1024.
       01 L-TEXT           PIC S9(9) COMP-5 VALUE 10.
       01 IN-ID            PIC S9(9) COMP-5.
       01 IN-QTY           PIC S9(7) COMP-3.
       01 IN-NAME          PIC X(10).
       01 OUT-ID           PIC S9(9) COMP-5.
       01 OUT-QTY          PIC S9(7) COMP-3.
       01 OUT-NAME         PIC X(10).
       01 WS-ROW           PIC S9(9) COMP-5 VALUE 0.
       01 WS-WANT-QTY      PIC S9(9) COMP-5.
       01 WS-FAILURES      PIC S9(9) COMP-5 VALUE 0.
       01 WS-STEP          PIC X(40).
       01 WS-NAMES.
          05 FILLER        PIC X(10) VALUE "alpha".
          05 FILLER        PIC X(10) VALUE "beta".
          05 FILLER        PIC X(10) VALUE "gamma".
       01 WS-NAME-TABLE REDEFINES WS-NAMES.
          05 WS-NAME-OF    PIC X(10) OCCURS 3.
       01 CA.
          05 CA-SQLCODE    PIC S9(9) COMP-5.
          05 CA-MSGLEN     PIC S9(4) COMP-5.
          05 CA-MESSAGE    PIC X(70).
          05 CA-SQLERRP    PIC X(8).
          05 CA-SQLERRD    PIC S9(9) COMP-5 OCCURS 6.
          05 CA-SQLWARN    PIC X(8).
       01 WS-SQLCODE       PIC S9(9) COMP-5.
       01 WS-WARNING       PIC S9(9) COMP-5.
       01 WS-SQLSTATE      PIC X(5).
       01 WS-SHOW          PIC -(9)9.

       PROCEDURE DIVISION.
       MAIN-PARA.
           ACCEPT WS-SERVER FROM ENVIRONMENT "VELMORTASERVER"
           ACCEPT WS-USER FROM ENVIRONMENT "STANDIN_USER"
           ACCEPT WS-PASS FROM ENVIRONMENT "STANDIN_PASSWORD"
           MOVE SPACES TO WS-TARGET
           STRING "cob@" DELIMITED BY SIZE
                  WS-SERVER DELIMITED BY SPACE INTO WS-TARGET
           CALL "ZCO_CONN" USING WS-KIND WS-TARGET WS-CONN-NAME WS-USER
                WS-PASS WS-CONCURRENT WS-TARGET-LEN WS-CONN-LEN
                WS-USER-LEN WS-PASS-LEN
           MOVE "CONNECT" TO WS-STEP
           PERFORM EXPECT-OK
           IF WS-FAILURES NOT = 0
               MOVE 1 TO RETURN-CODE
               STOP RUN
           END-IF

           MOVE "create table items (id integer, qty integer, name char(10))"
                TO WS-TEXT
           CALL "ZCO_STM" USING WS-TEXT WS-ZERO WS-TEXT-LEN
           MOVE "CREATE TABLE" TO WS-STEP
           PERFORM EXPECT-OK

           PERFORM VARYING WS-ROW FROM 1 BY 1 UNTIL WS-ROW > 3
               MOVE WS-ROW TO IN-ID
               COMPUTE IN-QTY = WS-ROW * 250 - 1000
               MOVE WS-NAME-OF (WS-ROW) TO IN-NAME
               CALL "ZCO_IC" USING WS-THREE
               CALL "ZCO_BIC" USING T-BINARY IN-ID L-BINARY
               CALL "ZCO_BIC" USING T-PACKED IN-QTY L-PACKED
               CALL "ZCO_BIC" USING T-TEXT IN-NAME L-TEXT
               MOVE "insert into items values (?, ?, ?)" TO WS-TEXT
               CALL "ZCO_STM" USING WS-TEXT WS-THREE WS-TEXT-LEN
               MOVE "INSERT" TO WS-STEP
               PERFORM EXPECT-OK
               IF CA-SQLERRD (3) NOT = 1
                   DISPLAY "zco_e2e: INSERT processed " CA-SQLERRD (3)
                   ADD 1 TO WS-FAILURES
               END-IF
           END-PERFORM

           CALL "ZCO_OC" USING WS-THREE
           CALL "ZCO_BOC" USING T-BINARY OUT-ID L-BINARY
           CALL "ZCO_BOC" USING T-PACKED OUT-QTY L-PACKED
           CALL "ZCO_BOC" USING T-TEXT OUT-NAME L-TEXT
           MOVE "select id, qty, name from items order by id" TO WS-TEXT
           CALL "ZCO_DCL" USING WS-TEXT WS-CURSOR WS-ZERO WS-THREE WS-ZERO
                WS-TEXT-LEN WS-CURSOR-LEN
           MOVE "DECLARE" TO WS-STEP
           PERFORM EXPECT-OK
           CALL "ZCO_COPN" USING WS-CURSOR WS-ZERO WS-NO-DESC WS-ZERO
                WS-CURSOR-LEN WS-NO-DESC-LEN WS-ZERO
           MOVE "OPEN" TO WS-STEP
           PERFORM EXPECT-OK

           MOVE 0 TO WS-ROW
           PERFORM UNTIL WS-ROW > 3
               MOVE SPACES TO OUT-NAME
               CALL "ZCO_NF" USING WS-CURSOR WS-ZERO WS-ZERO WS-NEXT
                    WS-ZERO WS-ZERO WS-NO-DESC WS-CURSOR-LEN
                    WS-NO-DESC-LEN
               CALL "ZCO_SQC" USING CA WS-SQLCODE WS-WARNING WS-SQLSTATE
               IF WS-SQLCODE = 100
                   EXIT PERFORM
               END-IF
               ADD 1 TO WS-ROW
               MOVE "FETCH" TO WS-STEP
               PERFORM EXPECT-OK
               COMPUTE WS-WANT-QTY = WS-ROW * 250 - 1000
               IF WS-ROW > 3 OR OUT-ID NOT = WS-ROW
                  OR OUT-QTY NOT = WS-WANT-QTY
                  OR OUT-NAME NOT = WS-NAME-OF (WS-ROW)
                   DISPLAY "zco_e2e: row " WS-ROW " is wrong: " OUT-ID
                           " " OUT-QTY " '" OUT-NAME "'"
                   ADD 1 TO WS-FAILURES
               ELSE
                   MOVE OUT-QTY TO WS-SHOW
                   DISPLAY "row " WS-ROW ": " OUT-ID " " WS-SHOW
                           " '" OUT-NAME "'"
               END-IF
           END-PERFORM
           IF WS-ROW NOT = 3 OR WS-SQLSTATE NOT = "02000"
               DISPLAY "zco_e2e: " WS-ROW " rows, SQLSTATE " WS-SQLSTATE
               ADD 1 TO WS-FAILURES
           END-IF

           CALL "ZCO_CLS" USING WS-LONG-NAME WS-LONG-LEN
           CALL "ZCO_GST" USING CA
           IF CA-SQLCODE NOT = -484
               MOVE CA-SQLCODE TO WS-SHOW
               DISPLAY "zco_e2e: a name of 129 gave " WS-SHOW
               ADD 1 TO WS-FAILURES
           END-IF

           CALL "ZCO_CLS" USING WS-CURSOR WS-CURSOR-LEN
           MOVE "CLOSE" TO WS-STEP
           PERFORM EXPECT-OK
           CALL "ZCO_FRE" USING WS-CURSOR WS-CURSOR-LEN
           MOVE "FREE" TO WS-STEP
           PERFORM EXPECT-OK
           CALL "ZCO_DCON" USING WS-CURRENT WS-NO-DESC WS-NO-DESC-LEN
           MOVE "DISCONNECT" TO WS-STEP
           PERFORM EXPECT-OK

           IF WS-FAILURES = 0
               DISPLAY "zco_e2e: all steps passed"
               MOVE 0 TO RETURN-CODE
           ELSE
               MOVE 1 TO RETURN-CODE
           END-IF
           STOP RUN.

       EXPECT-OK.
           CALL "ZCO_GST" USING CA
           IF CA-SQLCODE NOT = 0
               MOVE CA-SQLCODE TO WS-SHOW
               DISPLAY "zco_e2e: " WS-STEP " gave " WS-SHOW " "
                       CA-MESSAGE (1:CA-MSGLEN + 1)
               ADD 1 TO WS-FAILURES
           END-IF.
