>P1;first
First record
ACDEFGHIKL
MNPQ*
>P1;nostar
Record without its star
WWWWW
YYYYY
>P1;third
Third record
KLMNPQRSTV*
>P1;fourth
Fourth record
RSTVWY
*
