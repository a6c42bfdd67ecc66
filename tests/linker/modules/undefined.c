/* Needs a function nobody provides: the link must fail and take back the publics it made. */
extern int Missing_Function(void);
int Provided_Before(void) { return 1; }
int decode(void) { return Missing_Function(); }
